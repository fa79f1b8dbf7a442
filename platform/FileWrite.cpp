#include "platform/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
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

std::string writeInPlace(const fs::path& target, const FileContent& content) {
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

// A new file in `folder` under a short name of our own: a name derived from the target's
// could pass the file-name limit where the target's own name does not.
int createTemporary(const fs::path& folder, fs::path& temp) {
  static std::atomic<unsigned> counter{0};
  thread_local std::minstd_rand random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder / (".zelk-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                     std::to_string(random() % 1000000) + ".part");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

std::string replaceRegular(const fs::path& target, const struct stat* existing,
                           const FileContent& content) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path temp;
  const int fd = createTemporary(folder, temp);
  if (fd < 0) return causeOf(errno);
  if (existing != nullptr)
    ::fchmod(fd, existing->st_mode & 07777);  // best effort, as O_TRUNC kept them
  std::string failure = fill(fd, content);
  if (failure.empty() && ::rename(temp.c_str(), target.c_str()) != 0) failure = causeOf(errno);
  if (!failure.empty()) ::unlink(temp.c_str());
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
  if (target.empty()) return causeOf(ENOENT);
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) return causeOf(errno);  // too long, a file in the path, no access, ...
    // A dangling link: create the file it names, as an open would.
    std::error_code ec;
    const fs::path named = fs::is_symlink(target, ec) ? fs::weakly_canonical(target, ec) : target;
    return replaceRegular(ec ? target : named, nullptr, content);
  }
  if (S_ISDIR(info.st_mode)) return causeOf(EISDIR);
  if (!S_ISREG(info.st_mode)) return writeInPlace(target, content);
  std::error_code ec;
  // Replace the file a link names, not the link.
  const fs::path file = fs::is_symlink(target, ec) ? fs::canonical(target, ec) : target;
  if (ec) return ec.message();
  return replaceRegular(file, &info, content);
}

std::string replaceFileThrough(const fs::path& target,
                               const std::function<std::string(const fs::path& temp)>& write) {
  if (target.empty()) return causeOf(ENOENT);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path temp;
  const int fd = createTemporary(folder, temp);
  if (fd < 0) return causeOf(errno);
  ::close(fd);
  std::string failure = failureOf([&] { return write(temp); });
  if (failure.empty() && ::rename(temp.c_str(), target.c_str()) != 0) failure = causeOf(errno);
  if (!failure.empty()) ::unlink(temp.c_str());
  return failure;
}

std::string writeFileSafely(const fs::path& target, std::string_view bytes) {
  return writeFileSafely(
      target, [bytes](int fd) { return writeAll(fd, bytes) ? std::string() : causeOf(errno); });
}

}  // namespace platform
