#include "platform/NativePath.h"

#include <utility>

#include "platform/TextCodec.h"

namespace platform {

std::optional<std::filesystem::path> nativePath(std::u16string_view path) {
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  std::optional<std::string> bytes = utf16ToFileName(path);
  if (!bytes) return std::nullopt;
  // Constructed from a narrow string, so no locale conversion (which could throw) is involved.
  return std::filesystem::path(std::move(*bytes));
}

std::u16string fromNativePath(const std::filesystem::path& path) {
  return fileNameToUtf16(path.native());
}

}  // namespace platform
