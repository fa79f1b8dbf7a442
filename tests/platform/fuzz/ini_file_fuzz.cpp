// The INI reader over arbitrary bytes: config.ini and the registry files are written by other
// programs. The first bytes choose the section and key asked for; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t sectionLength = size > 0 ? data[0] % 16 : 0;
  const std::size_t keyLength = size > 1 ? data[1] % 16 : 0;
  const std::string_view rest = all.substr(std::min<std::size_t>(2, size));
  const std::string_view section = rest.substr(0, sectionLength);
  const std::string_view key = rest.substr(std::min(rest.size(), sectionLength), keyLength);
  for (const auto& [s, k] :
       {std::pair{section, key},
        std::pair{std::string_view("Version"), std::string_view("InstallerVersion")}}) {
    const auto value = platform::iniValue(rest, s, k);
    if (!value) continue;
    // A value is one trimmed line of the text.
    if (value->find('\n') != std::string::npos || rest.find(*value) == std::string_view::npos)
      std::abort();
    if (!value->empty() && (value->front() == ' ' || value->back() == ' ' || value->back() == '\r'))
      std::abort();
  }
  return 0;
}
