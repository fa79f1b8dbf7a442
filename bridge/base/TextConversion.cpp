/*
 * Thin wrappers over the platform codec that differ only in where the input stops.
 */
#include "bridge/base/TextConversion.h"

#include <cstring>
#include <string_view>

#include "platform/TextCodec.h"

std::string toUtf8(const char16_t* text) {
  if (text == nullptr) return {};
  return platform::utf16ToUtf8(std::u16string_view(text));
}

std::string toUtf8Exact(const std::u16string& text) { return platform::utf16ToUtf8(text); }

std::u16string fromUtf8(const std::string& text) {
  // strlen on c_str stops at the first zero byte, so anything after an embedded zero is dropped.
  return platform::utf8ToUtf16(std::string_view(text.c_str(), std::strlen(text.c_str())));
}

std::u16string fromAnsi(const std::string& text) { return fromUtf8(text); }
