#include "platform/Diagnostics.h"

#include <cstdio>
#include <string>

namespace platform {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none.
std::size_t sequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void appendEscape(std::string& text, unsigned value) {
  constexpr char kHex[] = "0123456789abcdef";
  switch (value) {
    case '\n': text += "\\n"; return;
    case '\r': text += "\\r"; return;
    case '\t': text += "\\t"; return;
    default: text += {'\\', 'x', kHex[value >> 4], kHex[value & 0xF]};
  }
}

// `line` with its control characters escaped (see diagLine).
std::string printableLine(std::string_view line) {
  std::string text;
  text.reserve(line.size());
  while (!line.empty()) {
    const std::size_t length = sequenceLength(line);
    const auto lead = static_cast<unsigned char>(line[0]);
    if (length == 0 || lead < 0x20 || lead == 0x7F) {
      appendEscape(text, lead);
      line.remove_prefix(1);
    } else if (lead == 0xC2 && static_cast<unsigned char>(line[1]) < 0xA0) {
      appendEscape(text, static_cast<unsigned char>(line[1]));  // C1: U+0080-U+009F
      line.remove_prefix(2);
    } else {
      text.append(line.substr(0, length));
      line.remove_prefix(length);
    }
  }
  return text;
}

}  // namespace

void diagLine(DiagStream stream, std::string_view line) {
  std::FILE* file = stream == DiagStream::Out ? stdout : stderr;
  std::string text;
  try {
    text = printableLine(line);
    text.push_back('\n');
  } catch (...) {
    return;  // a diagnostic is never worth an exception
  }
  // C stdio, which std::cout shares by default: lines keep their order with other output.
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

}  // namespace platform
