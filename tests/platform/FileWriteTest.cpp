#include "platform/FileWrite.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/FileRead.h"
#include "platform/FreshFolder.h"
#include "platform/StopCheck.h"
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

// A link is followed through any chain to the file it finally names (a relative one from its
// own folder); a file that does not exist yet is made there, as an open would, and every link
// stays a link.
TEST(FileWrite, LinksAreFollowedToTheFileTheyFinallyName) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    zelktest::ScratchFolder dir;
    for (const char* folder : {"a", "b", "c"}) fs::create_directory(dir / folder);
    writeFile(dir / "c/old.txt", "old");
    const struct {
      const char* link;
      std::string to;
    } links[] = {
        {"dangling", "new.txt"},                   // same folder, not made yet
        {"a/first", "../b/second"},                // a chain across folders ...
        {"b/second", (dir / "c/third").string()},  // ... absolute on the way ...
        {"c/third", "made.txt"},                   // ... ending at a file not made yet
        {"a/to-old", "../b/to-old"},               // a chain to a file that exists
        {"b/to-old", "../c/old.txt"},
        {"into-missing", "none/x.txt"},  // into a folder that does not exist
        {"loop", "loop-back"},
        {"loop-back", "loop"},
    };
    for (const auto& l : links) fs::create_symlink(l.to, dir / l.link);
    const struct {
      const char* what;
      const char* target;
      std::string cause;
    } cases[] = {
        {"a dangling link in the same folder", "dangling", ""},
        {"a chain of dangling links across folders", "a/first", ""},
        {"a chain to an existing file", "a/to-old", ""},
        {"a link into a missing folder", "into-missing", "No such file or directory"},
        {"a loop", "loop", "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) EXPECT_EQ(writer.save(dir / c.target), c.cause) << c.what;
    for (const auto& l : links) {
      EXPECT_TRUE(fs::is_symlink(dir / l.link)) << l.link;
      EXPECT_EQ(fs::read_symlink(dir / l.link), l.to) << l.link;
    }
    EXPECT_EQ(readFile(dir / "new.txt"), writer.bytes);
    EXPECT_EQ(readFile(dir / "c/made.txt"), writer.bytes);
    EXPECT_EQ(readFile(dir / "c/old.txt"), writer.bytes);
    EXPECT_FALSE(fs::exists(dir / "none"));
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"a", "b", "c", "dangling", "into-missing", "loop",
                                        "loop-back", "new.txt"}));
    EXPECT_EQ(namesIn(dir / "a"), (std::vector<std::string>{"first", "to-old"}));
    EXPECT_EQ(namesIn(dir / "b"), (std::vector<std::string>{"second", "to-old"}));
    EXPECT_EQ(namesIn(dir / "c"), (std::vector<std::string>{"made.txt", "old.txt", "third"}));
  }
}

struct stat statOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Replacing another user's file leaves it theirs: as root the owner, group and every bit are
// kept. A user who cannot give the file back to its owner keeps the permission bits but not
// setuid or setgid, which would then be theirs.
TEST(FileWrite, AReplacedFileKeepsItsOwnerGroupAndBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  constexpr uid_t kOther = 65534;  // nobody
  constexpr gid_t kOtherGroup = 65534;
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    zelktest::ScratchFolder dir;
    ::chmod(dir.path().c_str(), 0755);
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    const struct {
      const char* name;
      uid_t owner;
      gid_t group;
      mode_t mode;
    } files[] = {
        {"private", kOther, kOtherGroup, 0600},
        {"setuid", kOther, kOtherGroup, 04755},
        {"setgid", kOther, kOtherGroup, 02750},
        {"root's setuid", 0, 0, 04755},
    };
    for (const auto& f : files) {
      writeFile(shared / f.name, "old");
      ASSERT_EQ(::chown((shared / f.name).c_str(), f.owner, f.group), 0);
      ASSERT_EQ(::chmod((shared / f.name).c_str(), f.mode), 0);
    }
    // As root: everything is kept.
    for (const char* name : {"private", "setuid", "setgid"}) {
      ASSERT_EQ(writer.save(shared / name), "") << name;
      const struct stat info = statOf(shared / name);
      EXPECT_EQ(info.st_uid, kOther) << name;
      EXPECT_EQ(info.st_gid, kOtherGroup) << name;
      EXPECT_EQ(readFile(shared / name), writer.bytes);
    }
    EXPECT_EQ(statOf(shared / "private").st_mode & 07777, 0600u);
    EXPECT_EQ(statOf(shared / "setuid").st_mode & 07777, 04755u);
    EXPECT_EQ(statOf(shared / "setgid").st_mode & 07777, 02750u);
    // As another user, over root's setuid file: the replacement is that user's, without the bit.
    const int result = zelktest::runInChild([&] {
      if (::setgid(kOtherGroup) != 0 || ::setuid(kOther) != 0) return 2;
      return writer.save(shared / "root's setuid").empty() ? 0 : 3;
    });
    ASSERT_EQ(result, 0);
    const struct stat taken = statOf(shared / "root's setuid");
    EXPECT_EQ(taken.st_uid, kOther);
    EXPECT_EQ(taken.st_mode & 07777, 0755u);
    EXPECT_EQ(namesIn(shared),
              (std::vector<std::string>{"private", "root's setuid", "setgid", "setuid"}));
  }
}

// Whatever the umask, a save's own working folders and files are open to their owner alone
// and can be read back (an archive library reopens its file by name), while a new file for the
// caller gets what a plain create gives. Run as another user when root, whose reads no bits
// stop.
TEST(FileWrite, WorkingFilesAreTheOwnersWhateverTheUmask) {
  for (const mode_t umask : {mode_t{022}, mode_t{0177}, mode_t{0477}, mode_t{0777}}) {
    SCOPED_TRACE(umask);
    zelktest::ScratchFolder dir;
    ::chmod(dir.path().c_str(), 0777);
    const int result = zelktest::runInChild([&] {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
      ::umask(umask);
      const auto fresh = platform::createFreshFolder(dir.path(), "work");
      if (!fresh) return 3;
      if (!platform::createOwnerOnlyFolder(*fresh / "sub").empty()) return 4;
      const fs::path own = *fresh / "sub/own";
      if (!platform::writeFileSafely(own, "own", platform::NewFile::OwnerOnly).empty()) return 5;
      if (platform::readRegularFile(own, 16) != "own") return 6;
      if (!platform::writeFileSafely(dir / "caller", "new").empty()) return 7;
      if (!platform::replaceFileThrough(dir / "through", seekingWriter).empty()) return 8;
      fs::rename(*fresh, dir / "work");
      return 0;
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(statOf(dir / "work").st_mode & 07777, 0700u);
    EXPECT_EQ(statOf(dir / "work/sub").st_mode & 07777, 0700u);
    EXPECT_EQ(statOf(dir / "work/sub/own").st_mode & 07777, 0600u);
    EXPECT_EQ(statOf(dir / "caller").st_mode & 07777, 0666u & ~umask);
    EXPECT_EQ(statOf(dir / "through").st_mode & 07777, 0666u & ~umask);
    EXPECT_EQ(readFile(dir / "through"), "head++tail");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"caller", "through", "work"}));
  }
}

// The system's temporary folder, and back to what it was.
class TemporaryFolderOverride : public zelktest::EnvOverride {
public:
  explicit TemporaryFolderOverride(const fs::path& folder)
      : zelktest::EnvOverride("TMPDIR", folder.string()) {}
};

// A fifo whose reader holds it open but takes nothing.
struct StalledFifo {
  explicit StalledFifo(const fs::path& path) : path(path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(reader, 0);
  }
  ~StalledFifo() { ::close(reader); }
  fs::path path;
  int reader;
};

// More than a pipe holds, so a reader that takes nothing stalls the write.
const std::string kPastThePipe(1 << 20, 's');

// A write in place ends when its reader has taken nothing for the limit, and at once on an
// interrupt; it leaves nothing behind (the path writer's file is in the temporary folder).
// A slow reader that keeps taking bytes gets everything, however long it takes in all.
TEST(FileWrite, AWriteInPlaceEndsWhenItsReaderStopsOrOnAnInterrupt) {
  const auto saved = platform::stalledReaderLimit();
  platform::stalledReaderLimit() = std::chrono::milliseconds(300);
  const std::function<std::string(const fs::path&)> saves[] = {
      [](const fs::path& target) { return platform::writeFileSafely(target, kPastThePipe); },
      [](const fs::path& target) {
        return platform::replaceFileThrough(target, [](const fs::path& temp) {
          return platform::writeFileSafely(temp, kPastThePipe);
        });
      },
  };
  for (const auto& save : saves) {
    zelktest::ScratchFolder dir, temporary;
    const TemporaryFolderOverride tmp(temporary.path());
    // Each in a child that is killed past its bound, so a write that never ends fails the
    // test instead of stalling the run.
    const int stalled = zelktest::runInChild([&] {
      const StalledFifo fifo(dir / "stalled");
      return save(fifo.path) == "the reader took nothing for 300 ms" ? 0 : 1;
    });
    EXPECT_EQ(stalled, 0);
    const int interrupted = zelktest::runInChild([&] {
      // An interrupt ends even a wait whose limit is far off.
      platform::stalledReaderLimit() = std::chrono::seconds(60);
      int asked = 0;
      platform::setStopCheck([&] { return ++asked == 3; });
      const StalledFifo fifo(dir / "interrupted");
      try {
        (void)save(fifo.path);
      } catch (const platform::WaitInterrupted&) {
        return asked == 3 ? 0 : 2;
      }
      return 1;
    });
    EXPECT_EQ(interrupted, 0);
    {
      const StalledFifo fifo(dir / "slow");
      const std::string content(256 * 1024, 'w');
      std::size_t received = 0;
      std::thread slow([&] {
        char buffer[16 * 1024];
        for (int idle = 0; received < content.size() && idle < 100;) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          const ssize_t n = ::read(fifo.reader, buffer, sizeof buffer);
          if (n > 0) {
            received += static_cast<std::size_t>(n);
            idle = 0;
          } else {
            ++idle;
          }
        }
      });
      EXPECT_EQ(platform::writeFileSafely(fifo.path, content), "");
      slow.join();
      EXPECT_EQ(received, content.size());
    }
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"interrupted", "slow", "stalled"}));
    EXPECT_TRUE(namesIn(temporary.path()).empty());
  }
  platform::stalledReaderLimit() = saved;
}

// Working files go beside the file a save replaces or makes, and to the temporary folder for
// a fifo or device, never into its folder.
TEST(FileWrite, WorkingFolders) {
  zelktest::ScratchFolder dir, temporary;
  fs::create_directory(dir / "real");
  writeFile(dir / "real/file", "x");
  fs::create_symlink("real/file", dir / "link");
  fs::create_symlink("real/none", dir / "dangling");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* what;
    fs::path target;
    fs::path folder;
  } cases[] = {
      {"a new file", dir / "new", dir.path()},
      {"a link", dir / "link", dir / "real"},
      {"a dangling link", dir / "dangling", dir / "real"},
      {"a fifo", dir / "fifo", temporary.path()},
      {"a device", "/dev/null", temporary.path()},
      {"a bare name", "scene.zelkmesh", "."},
  };
  {
    const TemporaryFolderOverride tmp(temporary.path());
    for (const auto& c : cases) EXPECT_EQ(platform::workingFolderOf(c.target), c.folder) << c.what;
  }
  const zelktest::EnvOverride unset("TMPDIR", std::nullopt);
  EXPECT_EQ(platform::workingFolderOf("/dev/null"), "/tmp");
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
