#include "platform/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::time_t* modified) {
  // O_NONBLOCK: a fifo without a writer would block the open; it is refused just below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> content;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (modified != nullptr) *modified = info.st_mtime;
    content.emplace();
    // The size is a hint only: /proc files report 0, and a file may grow while it is read.
    std::size_t capacity =
        std::min<std::size_t>(maxBytes, static_cast<std::size_t>(info.st_size) + 1);
    capacity = std::max<std::size_t>(capacity, std::min<std::size_t>(maxBytes, 4096));
    content->resize(capacity);
    std::size_t used = 0;
    while (used < maxBytes) {
      if (used == content->size()) content->resize(std::min(maxBytes, content->size() * 2));
      const ssize_t n = ::read(fd, content->data() + used, content->size() - used);
      if (n > 0) {
        used += static_cast<std::size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        content.reset();
        break;
      }
    }
    if (content) content->resize(used);
  }
  ::close(fd);
  return content;
}

}  // namespace platform
