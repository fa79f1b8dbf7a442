#include "platform/FileWrite.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <sys/sysmacros.h>

#include <csignal>
#include <cstring>
#include <functional>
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

// A reader that leaves part-way fails the write ("Broken pipe") instead of ending the process,
// whatever the host's SIGPIPE disposition; the thread's signal state is as it was.
TEST(FileWrite, AFifoReaderThatLeavesFailsTheWriteAndNothingElse) {
  zelktest::ScratchFolder dir;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int result = zelktest::runInChild([&] {
    std::signal(SIGPIPE, SIG_DFL);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader < 0) return 2;
    // Leaves once the save has begun writing (and waits for room in the pipe).
    std::thread leaver([reader] {
      int queued = 0;
      zelktest::waitFor([&] { return ::ioctl(reader, FIONREAD, &queued) == 0 && queued > 0; });
      ::close(reader);
    });
    const std::string failure = platform::writeFileSafely(fifo, std::string(1 << 20, 'p'));
    leaver.join();
    sigset_t blocked, pending;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    ::sigpending(&pending);
    if (sigismember(&blocked, SIGPIPE) || sigismember(&pending, SIGPIPE)) return 3;
    return failure == "Broken pipe" ? 0 : 4;
  });
  EXPECT_EQ(result, 0) << "-1: ended by SIGPIPE";
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Fills a path as an archive library does: opens it by name and seeks, writing the end before
// the start. Only a finished file can go to a fifo or device.
std::string seekingWriter(const fs::path& temp) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return "temp not opened";
  const bool ok = ::pwrite(fd, "tail", 4, 6) == 4 && ::pwrite(fd, "head++", 6, 0) == 6;
  ::close(fd);
  return ok ? "" : "temp not written";
}

// The two ways a save reaches its target, which treat every kind of target alike.
struct Writer {
  const char* name;
  std::function<std::string(const fs::path&)> save;
  std::string bytes;  // what the save writes
};
const Writer kWriters[] = {
    {"through a descriptor",
     [](const fs::path& target) { return platform::writeFileSafely(target, "new"); }, "new"},
    {"through a path",
     [](const fs::path& target) { return platform::replaceFileThrough(target, seekingWriter); },
     "head++tail"},
};

// A regular file (after links) is replaced whole, keeping its permission bits; a fifo gets the
// bytes in place and stays a fifo; nothing else is made or left behind.
TEST(FileWrite, TargetKinds) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    zelktest::ScratchFolder dir;
    writeFile(dir / "private.txt", "old content");
    ::chmod((dir / "private.txt").c_str(), 0600);
    writeFile(dir / "linked.txt", "linked");
    fs::create_symlink("linked.txt", dir / "link");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "read fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "lone fifo").c_str(), 0600), 0);
    // The reader's end is open before the save: the bytes wait in the pipe.
    const int reader = ::open((dir / "read fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    struct Case {
      const char* what;
      fs::path target;
      std::string cause;  // "" = written
    };
    const Case cases[] = {
        {"new file", dir / "new.txt", ""},
        {"over a private file", dir / "private.txt", ""},
        {"through a link", dir / "link", ""},
        {"a fifo with a reader", dir / "read fifo", ""},
        {"a fifo nobody reads: at once", dir / "lone fifo", "No such device or address"},
        {"a folder", dir / "folder", "Is a directory"},
        {"missing folder", dir / "none/x.txt", "No such file or directory"},
        {"name past the limit", dir / std::string(256, 'n'), "File name too long"},
        {"a file in the path", dir / "private.txt/x", "Not a directory"},
    };
    for (const Case& c : cases) EXPECT_EQ(writer.save(c.target), c.cause) << c.what;
    EXPECT_EQ(readFile(dir / "new.txt"), writer.bytes);
    EXPECT_EQ(readFile(dir / "private.txt"), writer.bytes);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "private.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "the replaced file keeps its permission bits";
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(readFile(dir / "linked.txt"), writer.bytes);
    char received[64] = {};
    EXPECT_EQ(::read(reader, received, sizeof received), static_cast<ssize_t>(writer.bytes.size()));
    ::close(reader);
    EXPECT_EQ(std::string(received), writer.bytes);
    EXPECT_TRUE(fs::is_fifo(dir / "read fifo"));
    EXPECT_TRUE(fs::is_fifo(dir / "lone fifo"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"folder", "link", "linked.txt", "lone fifo", "new.txt",
                                        "private.txt", "read fifo"}));
  }
}

// Devices get the bytes in place and stay devices. The system's own are only written in place;
// the path writer, which makes its file beside the target, gets nodes made in a scratch folder
// (root only).
TEST(FileWrite, DevicesAreWrittenInPlace) {
  EXPECT_EQ(platform::writeFileSafely("/dev/null", std::string_view("new")), "");
  EXPECT_EQ(platform::writeFileSafely("/dev/full", std::string_view("new")),
            "No space left on device");
  zelktest::ScratchFolder dir;
  const fs::path null = dir / "null", full = dir / "full";
  if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
      ::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
    GTEST_SKIP() << "device nodes cannot be made here (needs root): " << std::strerror(errno);
  if (!platform::writeFileSafely(null, std::string_view("probe")).empty())
    GTEST_SKIP() << "device nodes cannot be opened in " << dir.path() << " (mounted nodev?)";
  for (const Writer& writer : kWriters) {
    EXPECT_EQ(writer.save(null), "") << writer.name;
    EXPECT_EQ(writer.save(full), "No space left on device") << writer.name;
  }
  for (const fs::path& device : {null, full}) {
    struct stat info {};
    ASSERT_EQ(::lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << device;
  }
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"full", "null"}));
}

// Whatever stops the content part-way, the file that was there stays and no temporary is left.
TEST(FileWrite, AFailedWriteKeepsThePreviousFile) {
  zelktest::ScratchFolder dir;
  const fs::path target = dir / "scene.bin";
  writeFile(target, "previous");
  EXPECT_EQ(platform::writeFileSafely(target,
                                      [](int fd) {
                                        EXPECT_TRUE(platform::writeAll(fd, "half"));
                                        return std::string("stopped");
                                      }),
            "stopped");
  EXPECT_EQ(platform::writeFileSafely(target,
                                      [](int fd) -> std::string {
                                        EXPECT_TRUE(platform::writeAll(fd, "half"));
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
