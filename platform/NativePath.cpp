#include "platform/NativePath.h"

#include "platform/TextCodec.h"

namespace platform {

std::filesystem::path nativePath(std::u16string_view path) {
  // Constructed from a narrow string, so no locale conversion (which could throw) is involved.
  return std::filesystem::path(utf16ToUtf8(path));
}

std::u16string fromNativePath(const std::filesystem::path& path) {
  return utf8ToUtf16(path.native());
}

}  // namespace platform
