/*
 * Scans INI text line by line in one pass, tracking whether the latest header names the wanted
 * section, and returns the first matching key's trimmed value; readIniValue only supplies a file's
 * content.
 */
#include "platform/IniFile.h"

#include "platform/FileRead.h"

namespace platform {
namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // Once first is found, find_last_not_of cannot be npos, so the length is always at least one.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters fold, whatever the locale; every other byte, UTF-8 ones included, must
    // match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> iniValue(std::string_view text, std::string_view section,
                                    std::string_view key) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool inSection = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    // A last line without a newline consumes the rest of the text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // rfind takes the last ']', so "[a]b]" names section "a]b"; a header without ']' puts the
      // following entries outside every section until the next valid header.
      const auto close = line.rfind(']');
      inSection = close != std::string_view::npos && close > 0 &&
                  equalsIgnoreCase(trim(line.substr(1, close - 1)), trim(section));
      continue;
    }
    if (!inSection) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // Only the first '=' splits, so a value may itself hold '='. A key in a later section with the
    // same name is still found, because inSection turns on again there.
    if (equalsIgnoreCase(trim(line.substr(0, equals)), trim(key)))
      return std::string(trim(line.substr(equals + 1)));
  }
  return std::nullopt;
}

std::optional<std::string> readIniValue(const std::string& path, std::string_view section,
                                        std::string_view key) {
  if (path.empty()) return std::nullopt;
  const auto content = readRegularFile(path);
  if (!content) return std::nullopt;
  return iniValue(*content, section, key);
}

}  // namespace platform
