// Little-endian wire primitives: fixed-width values, padded strings and one-byte fields.
//
// Values go to and from the stream as their raw bytes (the target is little-endian, so these
// are the wire bytes). Every reader throws std::runtime_error "Unexpected end of data" when the
// stream ends early or a length exceeds what remains (BoundedRead.h); every writer throws
// std::length_error before writing anything of a value whose size does not fit in 32 bits.
// Writers leave the stream's state to the caller (the client measures what they write).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>

#include "kv/wire/BoundedRead.h"

namespace kv {

static_assert(std::endian::native == std::endian::little,
              "values are written as their memory bytes");

// A size as its u32 wire count; std::length_error when it does not fit.
uint32_t wireCount(size_t size);

// Raw bytes, unchecked: for callers that wrote the count themselves.
inline void writeBytes(std::ostream& out, const void* bytes, size_t size) {
  if (size != 0) out.write(static_cast<const char*>(bytes), std::streamsize(size));
}

// A fixed-width value or packed record (int32, uint64, float, ku::float3, ...) as its bytes.
template <class T>
void writeValue(std::ostream& out, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  writeBytes(out, &value, sizeof(T));
}
template <class T>
void readValue(std::istream& in, T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  readExact(in, &value, sizeof(T));
}

inline void writeU32(std::ostream& out, uint32_t value) { writeValue(out, value); }
inline void writeI32(std::ostream& out, int32_t value) { writeValue(out, value); }

// Zero bytes that bring a field of `size` bytes to a multiple of 4; reading skips them
// whatever they hold.
void writePadding(std::ostream& out, size_t size);
void skipPadding(std::istream& in, size_t size);

// A one-byte field and its three zero bytes (four bytes on the wire); the reader ignores the
// three.
void writeBytePadded(std::ostream& out, uint8_t value);
uint8_t readBytePadded(std::istream& in);

// String: u32 byte length n, the n bytes (no terminator), zero padding to a multiple of 4.
// Bytes are carried as they are (UTF-8 by convention, embedded zeros included).
void writeString(std::ostream& out, const std::string& text);
// Overwrites `text`; on failure it is left empty.
void readString(std::istream& in, std::string& text);

}  // namespace kv
