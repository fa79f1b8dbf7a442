#pragma once
// Reading a regular file whole: the one reader for every small file the plug-in takes from
// disk (settings, registry, client id, /proc entries, files packed into archives).
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace platform {

// The content of the regular file `path` (following links), at most `maxBytes` of it: the
// rest is not read. Nothing for a missing or unreadable path and for anything but a regular
// file; a fifo or device is refused without blocking (opened non-blocking, checked before any
// read). `modified`, when given, receives the file's modification time. Nothing throws except
// std::bad_alloc.
[[nodiscard]] std::optional<std::string> readRegularFile(
    const std::filesystem::path& path,
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
    std::time_t* modified = nullptr);

}  // namespace platform
