#pragma once
// The bridge keeps paths as UTF-16 text; the filesystem wants native UTF-8 byte paths.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The native path for a UTF-16 path (lone surrogates become U+FFFD). Nothing for "" and for a
// text holding a zero unit: the system would cut it there and act on another path.
std::optional<std::filesystem::path> nativePath(std::u16string_view path);

// The UTF-16 text of a native path (bytes that are not UTF-8 become U+FFFD).
std::u16string fromNativePath(const std::filesystem::path& path);

}  // namespace platform
