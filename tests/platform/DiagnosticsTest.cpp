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

// A name or cause can neither split its line nor drive the terminal: control characters and
// bytes that are not UTF-8 arrive escaped, everything else as it was.
TEST(Diagnostics, ControlCharactersOfANameAreEscapedAndTheLineStaysOneLine) {
  struct Case {
    const char* why;
    std::string line, shown;
  };
  const Case cases[] = {
      {"line ends", "no\nne\r.out", "no\\nne\\r.out"},
      {"tab and the other C0 characters", std::string("a\tb\0c\x01", 6), "a\\tb\\x00c\\x01"},
      {"escape sequence", "\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
      {"DEL", "x\x7fy", "x\\x7fy"},
      {"C1 as UTF-8 (NEL, CSI)",
       "a\xC2\x85"
       "b\xC2\x9B",
       "a\\x85b\\x9b"},
      {"bytes that are not UTF-8", "\xFF\xC0\xAF\xED\xA0\x80", "\\xff\\xc0\\xaf\\xed\\xa0\\x80"},
      {"a sequence cut short", "\xE2\x9C", "\\xe2\\x9c"},
      {"text, the backslash and U+00A0 stay", "C:\\x\xC2\xA0\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80",
       "C:\\x\xC2\xA0\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80"},
  };
  zelktest::ScratchFolder dir;
  for (const Case& c : cases) {
    const auto file = dir / "err";
    {
      Redirect redirect(STDERR_FILENO, file);
      platform::diagLine(platform::DiagStream::Err, c.line);
    }
    EXPECT_EQ(zelktest::readFile(file), c.shown + "\n") << c.why;
  }
}

}  // namespace
