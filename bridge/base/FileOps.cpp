#include "bridge/base/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "bridge/base/Paths.h"
#include "platform/FileCopy.h"
#include "platform/NativePath.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUnusablePath[] = "not a usable path";

// False, with `text` as the cause when one is wanted.
bool failed(std::string* cause, std::string text) {
  if (cause != nullptr) *cause = std::move(text);
  return false;
}

}  // namespace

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

bool createFolderTree(const std::u16string& path, std::string* cause) {
  if (path.empty()) return true;
  const auto native = platform::nativePath(path);
  if (!native) return failed(cause, kUnusablePath);
  std::error_code created;
  fs::create_directories(*native, created);
  // Judged by the result, not by the error: a racing creator is fine, a file in the way is not.
  std::error_code ec;
  if (fs::is_directory(*native, ec)) return true;
  return failed(cause, created ? created.message() : std::strerror(ENOTDIR));
}

bool copyFile(const std::u16string& source, const std::u16string& target, std::string* cause,
              platform::NewFile newFile) {
  const auto nativeSource = platform::nativePath(source);
  const auto nativeTarget = platform::nativePath(target);
  if (!nativeSource || !nativeTarget) return failed(cause, kUnusablePath);
  std::string failure = platform::copyRegularFile(*nativeSource, *nativeTarget, newFile);
  return failure.empty() || failed(cause, std::move(failure));
}

bool copyFileIntoFolder(const std::u16string& source, const std::u16string& folder,
                        std::string* cause, platform::NewFile newFile) {
  const auto nativeFolder = platform::nativePath(folder);
  std::error_code ec;
  if (!fileExists(source)) return failed(cause, "not a readable regular file");
  if (!nativeFolder || !fs::is_directory(*nativeFolder, ec)) return failed(cause, "not a folder");
  std::u16string target = folder;
  if (target.back() != u'/') target += u'/';
  target += fileNameOf(source);
  return copyFile(source, target, cause, newFile);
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
