#include "platform/FileCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/FileWrite.h"

namespace platform {
namespace {

// Copies everything `in` still holds to `out`; "" or the cause.
std::string copyContent(int in, int out, off_t size) {
  // Kernel-side copy first; plain read/write where the filesystems do not support it.
  off_t copied = 0;
  while (copied < size) {
    const ssize_t n =
        ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(size - copied), 0);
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
      return std::strerror(errno);
    }
    if (n == 0) return {};
    if (!writeAll(out, std::string_view(buffer, static_cast<size_t>(n))))
      return std::strerror(errno);
  }
}

}  // namespace

bool copyRegularFile(const std::filesystem::path& source, const std::filesystem::path& target) {
  // O_NONBLOCK keeps a fifo from blocking the open; it is refused just below.
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat sourceStat {};
  struct stat targetStat {};
  bool ok = ::fstat(in, &sourceStat) == 0 && S_ISREG(sourceStat.st_mode) &&
            ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK) == 0;
  if (ok && ::stat(target.c_str(), &targetStat) == 0) {
    // Onto itself: nothing to write, the content stays intact. Onto anything but a regular
    // file (a fifo, a device): refused.
    const bool same =
        targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino;
    if (same || !S_ISREG(targetStat.st_mode)) {
      ::close(in);
      return same;
    }
  }
  ok = ok && writeFileSafely(target, [&](int out) {
               return copyContent(in, out, sourceStat.st_size);
             }).empty();
  ::close(in);
  return ok;
}

}  // namespace platform
