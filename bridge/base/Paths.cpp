#include "bridge/base/Paths.h"

#include "platform/AppDirs.h"
#include "platform/TextCodec.h"

std::u16string appDataSubfolder(std::u16string_view relative) {
  // Our fixed names are text; the user's folder may hold any bytes, which the path text keeps.
  return platform::fileNameToUtf16(platform::appDataSubfolder(platform::utf16ToUtf8(relative)));
}

std::u16string fileNameOf(const std::u16string& path) {
  const auto slash = path.rfind(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string parentFolderOf(const std::u16string& path) {
  std::u16string trimmed = path;
  if (!trimmed.empty() && trimmed.back() == u'/') trimmed.pop_back();
  const auto slash = trimmed.rfind(u'/');
  return slash == std::u16string::npos ? trimmed : trimmed.substr(0, slash);
}
