#pragma once
// The bridge keeps paths as UTF-16 text; the filesystem wants native UTF-8 byte paths.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The native path for a UTF-16 path, byte for byte as Python's os.fsencode gives it (see
// utf16ToFileName: U+DC80..U+DCFF stand for the bytes that are not UTF-8). Nothing for "", for
// a text holding a zero unit (the system would cut it there and act on another path) and for
// one holding another lone surrogate (it names no file).
[[nodiscard]] std::optional<std::filesystem::path> nativePath(std::u16string_view path);

// The UTF-16 text of a native path, which nativePath turns back into the same bytes (bytes that
// are not UTF-8 become U+DC80..U+DCFF, as os.fsdecode gives them).
std::u16string fromNativePath(const std::filesystem::path& path);

}  // namespace platform
