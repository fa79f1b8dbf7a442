#include "platform/FileCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileWrite.h"

namespace platform {
namespace {

constexpr char kNotRegular[] = "not a regular file";

// Copies the open regular file `in` to `target`; "" or the cause.
[[nodiscard]] std::string copyOpenFile(int in, const std::filesystem::path& target,
                                       NewFile newFile) {
  struct stat sourceStat {};
  struct stat targetStat {};
  if (::fstat(in, &sourceStat) != 0) return std::strerror(errno);
  if (!S_ISREG(sourceStat.st_mode)) return kNotRegular;
  if (::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK) != 0) return std::strerror(errno);
  if (::stat(target.c_str(), &targetStat) == 0) {
    // Onto itself: nothing to write, the content stays intact. Onto anything but a regular
    // file (a fifo, a device): refused.
    if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino) return {};
    if (S_ISDIR(targetStat.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(targetStat.st_mode)) return kNotRegular;
  }
  return writeFileSafely(
      target, [in](int out) { return copyAll(in, out); }, newFile);
}

}  // namespace

std::string copyRegularFile(const std::filesystem::path& source,
                            const std::filesystem::path& target, NewFile newFile) {
  // O_NONBLOCK keeps a fifo from blocking the open; it is refused just after.
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return std::strerror(errno);
  std::string failure = copyOpenFile(in, target, newFile);
  ::close(in);
  return failure;
}

}  // namespace platform
