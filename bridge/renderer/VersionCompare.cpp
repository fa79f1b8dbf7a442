/*
 * Compares dotted version strings part by part as decimal integers, parsing each compared part
 * with the acceptance rules and exception messages of std::stoi applied to UTF-16 text.
 */
#include "bridge/renderer/VersionCompare.h"

#include <algorithm>
#include <stdexcept>

std::vector<std::u16string> splitVersion(const std::u16string& version) {
  std::vector<std::u16string> parts;
  std::size_t from = 0;
  // Tracing "2.4": the dot at 1 gives "2" and from = 2; no dot follows, so "4" is the last part.
  while (from < version.size()) {
    const auto dot = version.find(u'.', from);
    if (dot == std::u16string::npos) {
      parts.push_back(version.substr(from));
      break;
    }
    parts.push_back(version.substr(from, dot - from));
    from = dot + 1;
  }
  return parts;
}

std::int32_t parseVersionNumber(const std::u16string& part) {
  auto it = part.begin();
  const auto isBlank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (it != part.end() && isBlank(*it)) ++it;
  bool negative = false;
  // Only one sign is consumed; "+-4" then fails the digit check below.
  if (it != part.end() && (*it == u'+' || *it == u'-')) negative = *it++ == u'-';
  const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  if (it == part.end() || !isDigit(*it)) throw std::invalid_argument("invalid stoi argument");
  // The magnitude grows in 64 bits and stops growing once it is out of range; every digit is
  // still consumed, as the standard conversion does.
  const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
  std::int64_t magnitude = 0;
  bool outOfRange = false;
  for (; it != part.end() && isDigit(*it); ++it) {
    if (!outOfRange) magnitude = magnitude * 10 + (*it - u'0');
    // Once over the limit the magnitude stops growing, which keeps a long digit run from
    // overflowing 64 bits; the limit of 2147483648 for negatives lets "-2147483648" parse.
    outOfRange = outOfRange || magnitude > limit;
  }
  if (outOfRange) throw std::out_of_range("stoi argument out of range");
  // For "-2147483648" the negated magnitude is exactly INT32_MIN, so the cast keeps its value.
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

bool versionEqHigher(const std::u16string& currentVersion, const std::u16string& version) {
  const auto current = splitVersion(currentVersion);
  const auto wanted = splitVersion(version);
  const std::size_t n = std::min(current.size(), wanted.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t have = parseVersionNumber(current[i]);
    const std::int32_t want = parseVersionNumber(wanted[i]);
    // The first differing part decides: "2.10" against "2.9" compares 10 > 9 and gives true.
    if (have != want) return have > want;
  }
  // Every compared part was equal, including when either side has no parts.
  return true;
}
