// The quick hash of an array: its last 8 bytes read as a little-endian u64, 0 when it holds
// fewer. Objects sum these (wrapping) into the scene hash instead of reading all their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ku/aligned_array.h"

namespace kv {

inline uint64_t quickHash(const void* bytes, size_t size) {
  uint64_t tail = 0;
  if (size >= sizeof tail)
    std::memcpy(&tail, static_cast<const char*>(bytes) + size - sizeof tail, sizeof tail);
  return tail;
}

template <class T>
uint64_t quickHash(const ku::AlignedArray<T>& array) {
  return quickHash(array.data(), array.size() * sizeof(T));
}

}  // namespace kv
