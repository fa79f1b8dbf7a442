#pragma once
// A small reader of INI text: the renderer's config.ini and the registry stand-in files.
//
// Lines are "[section]" headers and "key=value" entries; a UTF-8 byte-order mark at the start,
// CR before LF, blanks around names and values, and whole-line comments (';' or '#') are
// tolerated. Section and key names match case-insensitively (ASCII), as the Windows profile
// and registry calls do. Values are taken as they stand after trimming: no quote or inline
// comment processing, so paths may hold ';', '#' and quotes.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of `key` in the first section named `section` that holds it, trimmed; nothing
// when no such section and key exist. Entries before the first header belong to no section.
[[nodiscard]] std::optional<std::string> iniValue(std::string_view text, std::string_view section,
                                                  std::string_view key);

// iniValue over the content of the file `path`. Nothing when `path` is not a regular file
// that can be read (a fifo or device is never opened for reading, so it cannot block).
[[nodiscard]] std::optional<std::string> readIniValue(const std::string& path,
                                                      std::string_view section,
                                                      std::string_view key);

}  // namespace platform
