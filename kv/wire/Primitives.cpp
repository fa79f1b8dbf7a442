/*
 * Implements the out-of-line primitives: count narrowing, 4-byte padding, the padded one-byte
 * field and padded strings, all built on writeBytes, readExact and readCount.
 */
#include "kv/wire/Primitives.h"

#include <stdexcept>

namespace kv {

uint32_t wireCount(size_t size) {
  // On a 64-bit target a size of 2^32 fails here, before any byte is written; 2^32 - 1 still fits.
  if (size > UINT32_MAX) throw std::length_error("Size does not fit the wire's 32-bit count");
  return uint32_t(size);
}

void writePadding(std::ostream& out, size_t size) {
  static const char kZeros[3] = {};
  // (4 - size % 4) % 4 ranges over 0..3: a 5-byte string gets 3 zero bytes and an 8-byte one none,
  // so three zeros always suffice.
  writeBytes(out, kZeros, (4 - size % 4) % 4);
}

void skipPadding(std::istream& in, size_t size) {
  char ignored[3];
  readExact(in, ignored, (4 - size % 4) % 4);
}

void writeBytePadded(std::ostream& out, uint8_t value) {
  const uint8_t field[4] = {value, 0, 0, 0};
  writeBytes(out, field, sizeof field);
}

uint8_t readBytePadded(std::istream& in) {
  uint8_t field[4];
  readExact(in, field, sizeof field);
  return field[0];
}

void writeString(std::ostream& out, const std::string& text) {
  writeU32(out, wireCount(text.size()));
  writeBytes(out, text.data(), text.size());
  writePadding(out, text.size());
}

void readString(std::istream& in, std::string& text) {
  try {
    const WireCount length = readCount(in, 1);
    // The callback resizes text to the size it is given and hands back its buffer for the bytes.
    readElements(in, length, 1, [&](size_t size) {
      text.resize(size);
      return text.data();
    });
    skipPadding(in, length.n);
  } catch (...) {
    text.clear();
    throw;
  }
}

}  // namespace kv
