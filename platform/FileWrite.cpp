#include "platform/FileWrite.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <random>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

std::string causeOf(int error) { return std::strerror(error); }

// Runs a writer; "" or the cause, an exception's text included.
template <class Writer>
std::string failureOf(Writer&& writer) {
  try {
    return writer();
  } catch (const std::exception& error) {
    return *error.what() != '\0' ? error.what() : "write failed";
  }
}

// Runs `content` on `fd` and closes it; "" or the cause.
std::string fill(int fd, const FileContent& content) {
  std::string failure = failureOf([&] { return content(fd); });
  // A failed close can be the first sign of a failed write (network filesystems, quotas).
  if (::close(fd) != 0 && failure.empty()) failure = causeOf(errno);
  return failure;
}

// Where a save of a target ends up.
struct Destination {
  fs::path file;               // the file written in place or replaced (links followed)
  bool inPlace = false;        // a fifo, device or socket
  std::optional<mode_t> mode;  // the permission bits of the regular file replaced
};

// The destination of `target`; "" or why nothing can be written there.
std::string destinationOf(const fs::path& target, Destination& to) {
  if (target.empty()) return causeOf(ENOENT);
  struct stat info {};
  std::error_code ec;
  if (::stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) return causeOf(errno);  // too long, a file in the path, no access, ...
    // A dangling link: create the file it names, as an open would.
    const fs::path named = fs::is_symlink(target, ec) ? fs::weakly_canonical(target, ec) : target;
    to.file = ec ? target : named;
    return {};
  }
  if (S_ISDIR(info.st_mode)) return causeOf(EISDIR);
  if (!S_ISREG(info.st_mode)) {
    to.file = target;
    to.inPlace = true;
    return {};
  }
  // Replace the file a link names, not the link.
  to.file = fs::is_symlink(target, ec) ? fs::canonical(target, ec) : target;
  if (ec) return ec.message();
  to.mode = info.st_mode & 07777;
  return {};
}

fs::path folderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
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

std::string writeInPlace(const fs::path& target, const FileContent& content) {
  const PipeSignalGuard guard;
  // O_NONBLOCK for the open only: a fifo without a reader fails here instead of blocking.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return causeOf(errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int error = errno;
    ::close(fd);
    return causeOf(error);
  }
  return fill(fd, content);
}

// A new file for `to` in `folder` under a short name of our own (a name derived from the
// target's could pass the file-name limit where the target's own name does not). Open to its
// owner alone until it is placed, so a private file's content never shows in a wider one.
int createTemporary(const fs::path& folder, const Destination& to, fs::path& temp) {
  static std::atomic<unsigned> counter{0};
  thread_local std::minstd_rand random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder / (".zelk-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                     std::to_string(random() % 1000000) + ".part");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 && to.mode) (void)::fchmod(fd, *to.mode | S_IRUSR | S_IWUSR);  // best effort
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes the bytes of the finished file `temp` into the fifo or device `target`.
std::string copyInPlace(const fs::path& temp, const fs::path& target) {
  const int in = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return causeOf(errno);
  std::string failure = writeInPlace(target, [in](int out) { return copyAll(in, out); });
  ::close(in);
  return failure;
}

// Puts the finished `temp` where `to` says: its bytes written in place, or renamed over the
// file with that file's permission bits. Removes `temp` unless it was renamed. "" or the cause.
std::string place(const fs::path& temp, const Destination& to, std::string failure) {
  if (failure.empty() && to.inPlace) {
    failure = copyInPlace(temp, to.file);
  } else if (failure.empty()) {
    // Set again here, a writer given a path may have made `temp` anew; best effort, as a
    // truncating open would have kept them (some filesystems have none).
    if (to.mode) (void)::chmod(temp.c_str(), *to.mode);
    if (::rename(temp.c_str(), to.file.c_str()) == 0) return failure;
    failure = causeOf(errno);
  }
  ::unlink(temp.c_str());
  return failure;
}

}  // namespace

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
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

std::string writeFileSafely(const fs::path& target, const FileContent& content) {
  Destination to;
  if (std::string failure = destinationOf(target, to); !failure.empty()) return failure;
  if (to.inPlace) return writeInPlace(to.file, content);
  fs::path temp;
  const int fd = createTemporary(folderOf(to.file), to, temp);
  if (fd < 0) return causeOf(errno);
  return place(temp, to, fill(fd, content));
}

std::string replaceFileThrough(const fs::path& target,
                               const std::function<std::string(const fs::path& temp)>& write) {
  Destination to;
  if (std::string failure = destinationOf(target, to); !failure.empty()) return failure;
  fs::path temp;
  const int fd = createTemporary(folderOf(to.file), to, temp);
  if (fd < 0) return causeOf(errno);
  ::close(fd);
  return place(temp, to, failureOf([&] { return write(temp); }));
}

std::string writeFileSafely(const fs::path& target, std::string_view bytes) {
  return writeFileSafely(
      target, [bytes](int fd) { return writeAll(fd, bytes) ? std::string() : causeOf(errno); });
}

}  // namespace platform
