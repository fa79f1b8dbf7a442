/*
 * Decides whether UTF-16 text is an XML 1.0 Name: isXmlName walks the units, joins each surrogate
 * pair into one code point, then checks the first code point against the name-start ranges and
 * every later one against the name-character ranges.
 */
#include "bridge/material/XmlName.h"

namespace {

bool isNameStart(char32_t c) {
  return c == U':' || c == U'_' || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
  return isNameStart(c) || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

bool isXmlName(std::u16string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool first = i == 0;
    char32_t c = name[i];
    if (isHigh(name[i])) {
      if (i + 1 == name.size() || !isLow(name[i + 1])) return false;
      // A high surrogate needs a low one right after it. For D83D DE00: 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. The ++i then skips the low unit.
      c = 0x10000 + ((static_cast<char32_t>(name[i]) - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    } else if (isLow(name[i])) {
      // A low surrogate reached here has no high one before it.
      return false;
    }
    if (!(first ? isNameStart(c) : isNameChar(c))) return false;
  }
  return true;
}
