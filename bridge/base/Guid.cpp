/*
 * Turns a 16-byte GUID from the platform into 32 hex digits, high nibble of each byte first; a
 * failed platform call gives the empty string.
 */
#include "bridge/base/Guid.h"

#include "platform/Guid.h"

std::string newGuidHex() {
  std::array<std::uint8_t, 16> guid{};
  if (!platform::newGuid(guid)) return {};
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(32);
  for (const std::uint8_t byte : guid) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}
