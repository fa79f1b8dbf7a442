#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "tests/fixtures/ScratchFolder.h"

namespace {

// Points a standard descriptor at a file for the lifetime of the object.
class Redirect {
public:
  Redirect(int fd, const std::filesystem::path& file) : fd_(fd) {
    std::fflush(nullptr);
    saved_ = ::dup(fd);
    const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(target, fd);
    ::close(target);
  }
  ~Redirect() {
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
  }

private:
  int fd_;
  int saved_;
};

// Each line is on its descriptor as soon as the call returns (nothing waits in a buffer), as
// UTF-8 bytes, and the streams stay byte-oriented for the narrow writes of other code.
TEST(Diagnostics, LinesAreWrittenAsUtf8AndFlushedAtOnce) {
  zelktest::ScratchFolder dir;
  const std::string text = "Sync status \xC3\xA9\xE2\x9C\x93";
  for (const auto stream : {platform::DiagStream::Out, platform::DiagStream::Err}) {
    const int fd = stream == platform::DiagStream::Out ? STDOUT_FILENO : STDERR_FILENO;
    const auto file = dir / ("diag" + std::to_string(fd));
    {
      Redirect redirect(fd, file);
      platform::diagLine(stream, text);
      platform::diagLine(stream, "");
      EXPECT_EQ(zelktest::readFile(file), text + "\n\n");
    }
    EXPECT_LE(std::fwide(stream == platform::DiagStream::Out ? stdout : stderr, 0), 0);
  }
}

}  // namespace
