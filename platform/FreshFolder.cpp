#include "platform/FreshFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

std::optional<std::filesystem::path> createFreshFolder(const std::filesystem::path& parent,
                                                       std::string_view prefix) {
  std::string pattern = (parent / prefix).native();
  pattern += "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  // mkdtemp's 0700 is masked by the umask: 0177 would leave the owner unable to enter it.
  // Never through a link another user swapped in meanwhile; best effort, as some filesystems
  // have no bits.
  (void)::fchmodat(AT_FDCWD, pattern.c_str(), 0700, AT_SYMLINK_NOFOLLOW);
  return std::filesystem::path(std::move(pattern));
}

std::string createOwnerOnlyFolder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return std::strerror(errno);
  (void)::chmod(path.c_str(), 0700);  // as in createFreshFolder
  return {};
}

}  // namespace platform
