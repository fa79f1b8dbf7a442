#include "platform/FileWrite.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "platform/StopCheck.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// The cause a failed write gives: the system's text, but for a reader that stopped taking
// bytes (ETIMEDOUT stands for it here; a file write never times out otherwise).
std::string causeOf(int error) {
  if (error != ETIMEDOUT) return std::strerror(error);
  const auto limit = stalledReaderLimit().count();
  return "the reader took nothing for " +
         (limit % 1000 == 0 ? std::to_string(limit / 1000) + " s" : std::to_string(limit) + " ms");
}

// A descriptor closed when it goes out of scope, also when an interrupt unwinds the write.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int release() { return std::exchange(fd_, -1); }

private:
  int fd_;
};

// A file removed when it goes out of scope unless it was placed.
class TemporaryFile {
public:
  explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const fs::path& path() const { return path_; }
  void placed() { path_.clear(); }

private:
  fs::path path_;
};

// Runs a writer; "" or the cause, an exception's text included.
template <class Writer>
[[nodiscard]] std::string failureOf(Writer&& writer) {
  try {
    return writer();
  } catch (const std::exception& error) {
    return *error.what() != '\0' ? error.what() : "write failed";
  }
}

// Runs `content` on `fd` and closes it; "" or the cause.
[[nodiscard]] std::string fill(int fd, const FileContent& content) {
  Descriptor owned(fd);
  std::string failure = failureOf([&] { return content(fd); });
  // A failed close can be the first sign of a failed write (network filesystems, quotas).
  if (::close(owned.release()) != 0 && failure.empty()) failure = causeOf(errno);
  return failure;
}

fs::path folderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Links followed before giving up, as the system itself does (ELOOP past it).
constexpr int kLinkLimit = 40;

// The name of the file `target` finally names: every link of the chain followed, a relative
// one from its own folder, up to the first name that is no link (or does not exist yet).
// "" or why the chain cannot be followed.
[[nodiscard]] std::string followLinks(const fs::path& target, fs::path& name) {
  name = target;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) return errno == ENOENT ? std::string() : causeOf(errno);
    if (!S_ISLNK(info.st_mode)) return {};
    if (links == kLinkLimit) return causeOf(ELOOP);
    std::error_code ec;
    const fs::path text = fs::read_symlink(name, ec);
    if (ec) return ec.message();
    name = text.is_absolute() ? text : folderOf(name) / text;
  }
}

// Where a save of a target ends up.
struct Destination {
  fs::path file;                        // the file written in place, replaced or made
  bool inPlace = false;                 // a fifo, device or socket
  std::optional<struct stat> replaced;  // the regular file replaced
};

// The destination of `target`; "" or why nothing can be written there.
[[nodiscard]] std::string destinationOf(const fs::path& target, Destination& to) {
  if (target.empty()) return causeOf(ENOENT);
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) return causeOf(errno);  // too long, a file in the path, a loop, ...
    // The target, or the file its links name, does not exist yet: it is made where the last
    // link points, as an open would, and every link stays. (A missing folder there fails
    // when the file is made.)
    return followLinks(target, to.file);
  }
  if (S_ISDIR(info.st_mode)) return causeOf(EISDIR);
  if (!S_ISREG(info.st_mode)) {
    // Opened through the target itself, so that links the system resolves on its own
    // (/dev/stdout) still lead to the reader.
    to.file = target;
    to.inPlace = true;
    return {};
  }
  to.replaced = info;
  return followLinks(target, to.file);  // the file a link names is replaced, never the link
}

// Where working files for `to` go: beside the file replaced or made, so that the rename stays
// on one filesystem; in the system's temporary folder for a fifo or device, whose own folder
// (/dev) is not a place for files.
fs::path workingFolderOf(const Destination& to) {
  return to.inPlace ? systemTemporaryFolder() : folderOf(to.file);
}

// Keeps a fifo reader that leaves from ending the process (SIGPIPE's default) while this
// thread writes: the signal is blocked for the thread, so the write fails with EPIPE, and one
// that the writes raised is taken back before the thread's mask is restored.
class PipeSignalGuard {
public:
  PipeSignalGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    wasPending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
  }
  ~PipeSignalGuard() {
    if (!blocked_) return;
    const timespec none{};
    if (!wasPending_) {
      while (::sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalGuard(const PipeSignalGuard&) = delete;
  PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

private:
  sigset_t pipe_{};
  sigset_t old_{};
  bool wasPending_ = false;
  bool blocked_ = false;
};

[[nodiscard]] std::string writeInPlace(const fs::path& target, const FileContent& content) {
  const PipeSignalGuard guard;
  // Non-blocking throughout: a fifo without a reader fails at the open instead of blocking,
  // and a write the reader has no room for waits in writeAll, bounded and interruptible.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return causeOf(errno);
  return fill(fd, content);
}

// A new file for `to` in `folder` under a short name of our own (a name derived from the
// target's could pass the file-name limit where the target's own name does not). A file that
// replaces another, or whose bytes go on to a reader, is open to its owner alone until it is
// placed, so a private file's content never shows in a wider one; so is an owner-only new
// file. Any other new file gets the bits a plain create would give.
[[nodiscard]] int createTemporary(const fs::path& folder, const Destination& to, NewFile newFile,
                                  fs::path& temp) {
  static std::atomic<unsigned> counter{0};
  thread_local std::minstd_rand random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  const bool ownerOnly = to.replaced || to.inPlace || newFile == NewFile::OwnerOnly;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder / (".zelk-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                     std::to_string(random() % 1000000) + ".part");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                          ownerOnly ? 0600 : 0666);
    // The umask may have taken the owner's own bits, and the file is read back (a copy into a
    // fifo, a package's working file). Best effort: some filesystems have no bits.
    if (fd >= 0 && ownerOnly) (void)::fchmod(fd, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes the bytes of the finished file `temp` into the fifo or device `target`.
[[nodiscard]] std::string copyInPlace(const fs::path& temp, const fs::path& target) {
  const int in = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return causeOf(errno);
  const Descriptor owned(in);
  return writeInPlace(target, [in](int out) { return copyAll(in, out); });
}

// Gives the finished `temp` what `replaced` (the file it replaces, or the new file as its
// create made it) had, best effort (some filesystems have neither owners nor bits): its owner
// and group where the system lets this process (as root it always does), so that replacing
// another user's file never takes it from them, and its permission bits, the setuid and setgid
// bits only when owner and group were both kept. Set here, just before the rename: a writer
// given a path may have made `temp` anew.
void takeOver(const fs::path& temp, const struct stat& replaced) {
  const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const Descriptor owned(fd);
  struct stat made {};
  if (::fstat(fd, &made) != 0) return;
  const bool owner = made.st_uid == replaced.st_uid || ::fchown(fd, replaced.st_uid, -1) == 0;
  const bool group = made.st_gid == replaced.st_gid || ::fchown(fd, -1, replaced.st_gid) == 0;
  mode_t mode = replaced.st_mode & 07777;
  if (!owner || !group) mode &= ~mode_t{S_ISUID | S_ISGID};
  // After the owner: a change of owner clears the setuid and setgid bits.
  (void)::fchmod(fd, mode);
}

// Puts the finished `temp` where `to` says: its bytes written in place, or renamed over the
// file (or as the new file) it is for, taking over what `kept` had (see takeOver). Removes
// `temp` unless it was renamed. "" or the cause.
[[nodiscard]] std::string place(TemporaryFile& temp, const Destination& to, std::string failure,
                                const std::optional<struct stat>& kept) {
  if (!failure.empty()) return failure;
  if (to.inPlace) return copyInPlace(temp.path(), to.file);
  if (kept) takeOver(temp.path(), *kept);
  if (::rename(temp.path().c_str(), to.file.c_str()) != 0) return causeOf(errno);
  temp.placed();
  return {};
}

// Waits until the reader of `fd` (a full pipe, a busy device) takes bytes again. True when
// `fd` takes more (or has an error for the next write to report); false with errno ETIMEDOUT
// once it has taken nothing for the stalled-reader limit. Between its pauses it asks the stop
// check, so the person at the host can end the wait.
[[nodiscard]] bool awaitReader(int fd) {
  constexpr std::chrono::milliseconds kPause{100};
  const auto deadline = std::chrono::steady_clock::now() + stalledReaderLimit();
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd ready{fd, POLLOUT, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(std::min(left, kPause).count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
    stopWhenAsked();
  }
}

}  // namespace

std::chrono::milliseconds& stalledReaderLimit() {
  static std::chrono::milliseconds limit{60'000};
  return limit;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n >= 0) {
      // A short write fills a pipe: wait for room rather than learn it from one more write.
      const bool full = static_cast<std::size_t>(n) < data.size();
      data.remove_prefix(static_cast<std::size_t>(n));
      if (full && !awaitReader(fd)) return false;
    } else if (errno != EINTR && !(errno == EAGAIN && awaitReader(fd))) {
      return false;
    }
  }
  return true;
}

std::string copyAll(int in, int out) {
  // Kernel-side copy first, between regular files; plain read/write for anything else (a fifo,
  // a device, filesystems without support).
  struct stat info {};
  if (::fstat(in, &info) == 0 && S_ISREG(info.st_mode)) {
    const off_t start = ::lseek(in, 0, SEEK_CUR);
    for (off_t left = start < 0 ? 0 : info.st_size - start; left > 0;) {
      const ssize_t n =
          ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      left -= n;
    }
  }
  // Whatever the kernel copy left (unsupported, or the file grew since fstat) goes by read/write.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return causeOf(errno);
    }
    if (n == 0) return {};
    if (!writeAll(out, std::string_view(buffer, static_cast<std::size_t>(n))))
      return causeOf(errno);
  }
}

void FdWriter::write(const void* data, std::size_t size) {
  if (error_ != 0) return;
  if (buffer_.size() + size > kBufferSize) {
    if (!writeAll(fd_, buffer_)) error_ = errno;
    buffer_.clear();
    if (size >= kBufferSize) {
      // Large blocks (mesh arrays) go straight through instead of being copied twice.
      if (error_ == 0 && !writeAll(fd_, std::string_view(static_cast<const char*>(data), size)))
        error_ = errno;
      return;
    }
  }
  buffer_.append(static_cast<const char*>(data), size);
}

std::string FdWriter::flush() {
  if (error_ == 0 && !writeAll(fd_, buffer_)) error_ = errno;
  buffer_.clear();
  return error_ == 0 ? std::string() : causeOf(error_);
}

std::string writeFileSafely(const fs::path& target, const FileContent& content, NewFile newFile) {
  Destination to;
  if (std::string failure = destinationOf(target, to); !failure.empty()) return failure;
  if (to.inPlace) return writeInPlace(to.file, content);
  fs::path path;
  const int fd = createTemporary(workingFolderOf(to), to, newFile, path);
  if (fd < 0) return causeOf(errno);
  TemporaryFile temp(path);
  std::string failure = fill(fd, content);
  return place(temp, to, std::move(failure), to.replaced);
}

std::string replaceFileThrough(const fs::path& target,
                               const std::function<std::string(const fs::path& temp)>& write) {
  Destination to;
  if (std::string failure = destinationOf(target, to); !failure.empty()) return failure;
  fs::path path;
  const int fd = createTemporary(workingFolderOf(to), to, NewFile::AsCreated, path);
  if (fd < 0) return causeOf(errno);
  TemporaryFile temp(path);
  // A new file keeps the bits its create gave it under the umask, but the writer gets it open
  // to its owner meanwhile: it reopens the file by name, which a umask of 0477 would forbid.
  std::optional<struct stat> kept = to.replaced;
  struct stat made {};
  if (!to.replaced && !to.inPlace && ::fstat(fd, &made) == 0) {
    kept = made;
    (void)::fchmod(fd, 0600);
  }
  ::close(fd);
  std::string failure = failureOf([&] { return write(path); });
  return place(temp, to, std::move(failure), kept);
}

fs::path systemTemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? fs::path(folder) : fs::path("/tmp");
}

fs::path workingFolderOf(const fs::path& target) {
  Destination to;
  if (!destinationOf(target, to).empty()) return folderOf(target);
  return workingFolderOf(to);
}

std::string writeFileSafely(const fs::path& target, std::string_view bytes, NewFile newFile) {
  return writeFileSafely(
      target, [bytes](int fd) { return writeAll(fd, bytes) ? std::string() : causeOf(errno); },
      newFile);
}

}  // namespace platform
