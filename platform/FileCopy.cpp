#include "platform/FileCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so a failed close (delayed write error) can be seen.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool copyContent(int in, int out, off_t size) {
  // Kernel-side copy first; plain read/write where the filesystems do not support it.
  off_t copied = 0;
  while (copied < size) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(size - copied), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    copied += n;
  }
  // Whatever the kernel copy left (unsupported, or the file grew since fstat) goes by read/write.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!writeAll(out, buffer, static_cast<size_t>(n))) return false;
  }
}

}  // namespace

bool copyRegularFile(const std::filesystem::path& source, const std::filesystem::path& target) {
  // O_NONBLOCK keeps a fifo from blocking the open; it is refused just below.
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat sourceStat {};
  if (in.get() < 0 || ::fstat(in.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) return false;
  ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);

  // Opened without truncation first: truncating the source itself would lose its content.
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644));
  struct stat targetStat {};
  if (out.get() < 0 || ::fstat(out.get(), &targetStat) != 0) return false;
  if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino) return true;
  if (!S_ISREG(targetStat.st_mode)) return false;

  const bool ok = ::ftruncate(out.get(), 0) == 0 && copyContent(in.get(), out.get(), sourceStat.st_size) &&
                  out.close();
  if (!ok) {
    out.close();
    ::unlink(target.c_str());
  }
  return ok;
}

}  // namespace platform
