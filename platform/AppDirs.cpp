/*
 * Resolves the per-user data folder from XDG_DATA_HOME, else HOME plus "/.local/share", accepting
 * only absolute values and trimming trailing slashes; appDataSubfolder appends to it only when one
 * exists.
 */
#include "platform/AppDirs.h"

#include <cstdlib>

namespace platform {
namespace {

std::string absoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};  // unset, empty or relative: unusable
  return value;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string localAppDataFolder() {
  std::string folder = absoluteEnv("XDG_DATA_HOME");
  if (folder.empty()) {
    const std::string home = absoluteEnv("HOME");
    if (home.empty()) return {};
    folder = withoutTrailingSlashes(home);
    // A HOME of "/" or "///" becomes "" here, so the result is "/.local/share", not
    // "//.local/share".
    if (folder == "/") folder.clear();
    folder += "/.local/share";
  }
  folder = withoutTrailingSlashes(folder);
  if (folder == "/") return {};  // never hand out the filesystem root as a data folder
  return folder;
}

std::string appDataSubfolder(std::string_view relative) {
  const std::string folder = localAppDataFolder();
  // An empty folder stays empty, never "/" + relative.
  return folder.empty() ? std::string() : folder + "/" + std::string(relative);
}

}  // namespace platform
