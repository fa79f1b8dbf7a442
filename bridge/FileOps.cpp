#include "bridge/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "bridge/Paths.h"
#include "platform/FileCopy.h"
#include "platform/NativePath.h"

namespace fs = std::filesystem;

bool fileExists(const std::u16string& path) {
  if (path.empty()) return false;
  const fs::path native = platform::nativePath(path);
  // Opened as a reader would open it; O_NONBLOCK so that a fifo cannot block here.
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

bool createFolderTree(const std::u16string& path) {
  if (path.empty()) return true;
  const fs::path native = platform::nativePath(path);
  std::error_code ec;
  fs::create_directories(native, ec);
  // Judged by the result, not by the error: a racing creator is fine, a file in the way is not.
  return fs::is_directory(native, ec);
}

bool copyFile(const std::u16string& source, const std::u16string& target) {
  return platform::copyRegularFile(platform::nativePath(source), platform::nativePath(target));
}

bool copyFileIntoFolder(const std::u16string& source, const std::u16string& folder) {
  if (!fileExists(source) || folder.empty()) return false;
  std::error_code ec;
  if (!fs::is_directory(platform::nativePath(folder), ec)) return false;
  std::u16string target = folder;
  if (target.back() != u'/') target += u'/';
  target += fileNameOf(source);
  return copyFile(source, target);
}

bool deleteTree(const std::u16string& path) {
  if (path.empty()) return false;
  const fs::path native = platform::nativePath(path);
  if (native.lexically_normal() == "/") return false;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(native, ec))) return false;
  fs::remove_all(native, ec);
  return !ec;
}
