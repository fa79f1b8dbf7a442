#include "platform/FileWrite.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/FileRead.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using zelktest::readFile;
using zelktest::writeFile;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileWrite, TargetKinds) {
  zelktest::ScratchFolder dir;
  writeFile(dir / "old.txt", "old content");
  ::chmod((dir / "old.txt").c_str(), 0640);
  writeFile(dir / "linked.txt", "linked");
  fs::create_symlink("linked.txt", dir / "link");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* what;
    fs::path target;
    std::string cause;  // "" = written
  };
  const Case cases[] = {
      {"new file", dir / "new.txt", ""},
      {"over an older file", dir / "old.txt", ""},
      {"through a link", dir / "link", ""},
      {"a device, in place", "/dev/null", ""},
      {"a folder", dir / "folder", "Is a directory"},
      {"missing folder", dir / "none/x.txt", "No such file or directory"},
      {"name past the limit", dir / std::string(256, 'n'), "File name too long"},
      {"a file in the path", dir / "old.txt/x", "Not a directory"},
      {"a fifo nobody reads: at once", dir / "fifo", "No such device or address"},
      {"a full device", "/dev/full", "No space left on device"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::writeFileSafely(c.target, std::string_view("new")), c.cause) << c.what;
  }
  EXPECT_EQ(readFile(dir / "new.txt"), "new");
  EXPECT_EQ(readFile(dir / "old.txt"), "new");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "old.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the replaced file keeps its permission bits";
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(readFile(dir / "linked.txt"), "new");
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fifo", "folder", "link", "linked.txt",
                                                           "new.txt", "old.txt"}));
}

// Whatever stops the content part-way, the file that was there stays and no temporary is left.
TEST(FileWrite, AFailedWriteKeepsThePreviousFile) {
  zelktest::ScratchFolder dir;
  const fs::path target = dir / "scene.bin";
  writeFile(target, "previous");
  EXPECT_EQ(platform::writeFileSafely(target,
                                      [](int fd) {
                                        platform::writeAll(fd, "half");
                                        return std::string("stopped");
                                      }),
            "stopped");
  EXPECT_EQ(platform::writeFileSafely(target,
                                      [](int fd) -> std::string {
                                        platform::writeAll(fd, "half");
                                        throw std::length_error("too long for the wire");
                                      }),
            "too long for the wire");
  // A file-size limit, in a child so that the limit stays there.
  const int result = zelktest::runInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return platform::writeFileSafely(target, std::string(100000, 'x')) == "File too large" ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readFile(target), "previous");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"scene.bin"});
}

// The open of a fifo does not block; the writes do, so a slow reader gets all of it.
TEST(FileWrite, AFifoWithASlowReaderGetsEverything) {
  zelktest::ScratchFolder dir;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::size_t received = 0;
  std::thread slow([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0) received += static_cast<std::size_t>(n);
  });
  const std::string content(1 << 20, 'f');
  EXPECT_EQ(platform::writeFileSafely(fifo, content), "");
  slow.join();
  ::close(reader);
  EXPECT_EQ(received, content.size());
}

TEST(FileRead, RegularFilesOnlyWithoutBlocking) {
  zelktest::ScratchFolder dir;
  writeFile(dir / "a.txt", "0123456789");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(platform::readRegularFile(dir / "a.txt"), "0123456789");
  EXPECT_EQ(platform::readRegularFile(dir / "a.txt", 4), "0123");
  std::time_t modified = 0;
  EXPECT_EQ(platform::readRegularFile(dir / "a.txt", 0, &modified), "");
  EXPECT_GT(modified, 0);
  EXPECT_FALSE(platform::readRegularFile(dir / "fifo"));
  EXPECT_FALSE(platform::readRegularFile(dir.path()));
  EXPECT_FALSE(platform::readRegularFile(dir / "missing"));
  EXPECT_FALSE(platform::readRegularFile("/dev/zero"));
  // /proc reports a size of 0 for files that have content.
  const auto cmdline = platform::readRegularFile("/proc/self/cmdline", 100000);
  ASSERT_TRUE(cmdline);
  EXPECT_FALSE(cmdline->empty());
}

}  // namespace
