#include "bridge/base/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "bridge/base/Paths.h"
#include "platform/FileCopy.h"
#include "platform/NativePath.h"

namespace fs = std::filesystem;

bool fileExists(const std::u16string& path) {
  const auto native = platform::nativePath(path);
  if (!native) return false;
  // Opened as a reader would open it; O_NONBLOCK so that a fifo cannot block here.
  const int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

bool createFolderTree(const std::u16string& path) {
  if (path.empty()) return true;
  const auto native = platform::nativePath(path);
  if (!native) return false;
  std::error_code ec;
  fs::create_directories(*native, ec);
  // Judged by the result, not by the error: a racing creator is fine, a file in the way is not.
  return fs::is_directory(*native, ec);
}

bool copyFile(const std::u16string& source, const std::u16string& target) {
  const auto nativeSource = platform::nativePath(source);
  const auto nativeTarget = platform::nativePath(target);
  return nativeSource && nativeTarget && platform::copyRegularFile(*nativeSource, *nativeTarget);
}

bool copyFileIntoFolder(const std::u16string& source, const std::u16string& folder) {
  const auto nativeFolder = platform::nativePath(folder);
  std::error_code ec;
  if (!fileExists(source) || !nativeFolder || !fs::is_directory(*nativeFolder, ec)) return false;
  std::u16string target = folder;
  if (target.back() != u'/') target += u'/';
  target += fileNameOf(source);
  return copyFile(source, target);
}

bool deleteTree(const std::u16string& path) {
  const auto native = platform::nativePath(path);
  if (!native || native->lexically_normal() == "/") return false;
  // "x/.." or "x/." can never be removed themselves, but their parent's content would go first.
  const fs::path last = native->filename();
  if (last == "." || last == "..") return false;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(*native, ec))) return false;
  fs::remove_all(*native, ec);
  return !ec;
}
