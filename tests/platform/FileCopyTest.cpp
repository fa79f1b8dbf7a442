/*
 * Tests platform::copyRegularFile, which returns "" on success and the text of the cause
 * otherwise, using files in a scratch folder. The cases are: large binary content and truncation
 * of a longer target; copying onto itself through the same path, a symlink and a hard link;
 * sources or targets that are missing, folders or FIFOs; and a write stopped by a file size limit
 * in a forked child.
 */
#include "platform/FileCopy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using zelktest::readFile;
using zelktest::writeFile;

// Mixing i*131 with i>>9 gives bytes that do not repeat every 256 and that include zeros (i = 0
// gives 0).
std::string binaryContent(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131) ^ (i >> 9));
  return content;
}

TEST(FileCopy, CopiesAllBytesAndTruncatesALongerTarget) {
  zelktest::ScratchFolder dir;
  const std::string content = binaryContent(300000);  // zero bytes inside, larger than one buffer
  writeFile(dir / "src.bin", content);
  // The 400000-byte target must end up exactly 300000 bytes long, so the copy has to truncate it.
  writeFile(dir / "dst.bin", std::string(400000, 'x'));
  ASSERT_EQ(platform::copyRegularFile(dir / "src.bin", dir / "dst.bin"), "");
  EXPECT_EQ(readFile(dir / "dst.bin"), content);
  ASSERT_EQ(platform::copyRegularFile(dir / "src.bin", dir / "new.bin"), "");
  EXPECT_EQ(readFile(dir / "new.bin"), content);
}

TEST(FileCopy, CopyOntoItselfKeepsTheContent) {
  zelktest::ScratchFolder dir;
  writeFile(dir / "a.txt", "keep me");
  fs::create_symlink(dir / "a.txt", dir / "link.txt");
  fs::create_hard_link(dir / "a.txt", dir / "hard.txt");
  // All three names reach the same file, and the content check catches a copy that empties the
  // target before reading the source.
  for (const char* target : {"a.txt", "link.txt", "hard.txt"}) {
    EXPECT_EQ(platform::copyRegularFile(dir / "a.txt", dir / target), "") << target;
    EXPECT_EQ(readFile(dir / "a.txt"), "keep me") << target;
  }
}

TEST(FileCopy, UnusableSourceOrTargetFailsWithoutTouchingTheTarget) {
  zelktest::ScratchFolder dir;
  writeFile(dir / "src.txt", "data");
  writeFile(dir / "old.txt", "old");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* what;
    fs::path source, target;
    const char* cause;
  };
  const Case cases[] = {
      {"missing source", dir / "none.txt", dir / "old.txt", "No such file or directory"},
      {"source is a folder", dir / "folder", dir / "old.txt", "not a regular file"},
      {"source is a fifo (must not block)", dir / "fifo", dir / "old.txt", "not a regular file"},
      {"target folder missing", dir / "src.txt", dir / "none" / "x.txt",
       "No such file or directory"},
      {"target is a folder", dir / "src.txt", dir / "folder", "Is a directory"},
      {"target is a fifo without reader", dir / "src.txt", dir / "fifo", "not a regular file"},
  };
  // Each failure must return its cause text; the checks after the loop confirm that no case
  // changed old.txt or the folder.
  for (const auto& c : cases)
    EXPECT_EQ(platform::copyRegularFile(c.source, c.target), c.cause) << c.what;
  EXPECT_EQ(readFile(dir / "old.txt"), "old");
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  // No directory was created for the target's missing parent.
  EXPECT_FALSE(fs::exists(dir / "none"));
}

// A write that fails part-way (here: the file size limit) reports false and leaves no
// truncated copy behind. Runs in a child so the limit stays there.
TEST(FileCopy, FailedWriteRemovesThePartialTarget) {
  zelktest::ScratchFolder dir;
  writeFile(dir / "big.bin", binaryContent(200000));
  // The forked child carries the size limit, so it does not apply to the test process.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with "File too large" instead of killing
    // the child.
    std::signal(SIGXFSZ, SIG_IGN);
    // The 65536-byte limit is below the 200000-byte source, so the copy fails part-way.
    const rlimit limit{65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string failure = platform::copyRegularFile(dir / "big.bin", dir / "copy.bin");
    ::_exit(failure == "File too large" ? 0 : 1);
  }
  int status = 0;
  // Exit code 0 means the copy reported "File too large"; any other result, success included,
  // gives 1.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "copy past the size limit reported success";
  // The partial copy must have been removed.
  EXPECT_FALSE(fs::exists(dir / "copy.bin"));
}

}  // namespace
