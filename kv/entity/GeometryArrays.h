// What the geometry classes do with whole arrays: share them, and sum their quick hashes and
// checksums.
//
// The quick hash looks at 8 bytes per array so the scene hash stays cheap: an array's last 8
// bytes read as a little-endian u64, 0 for an array of fewer than 8 bytes. The checksum is
// ku::checksum over the array's bytes. Sums of them wrap modulo 2^64.
#pragma once

#include <cstdint>
#include <cstring>

#include "ku/aligned_array.h"
#include "ku/ku.h"

namespace kv {

// Makes dst a view of src's elements, whatever dst held. (Plain assignment leaves dst as it
// was when dst already shows src's address, which a pooled array's stale view can.)
template <class T>
void share(ku::AlignedArray<T>& dst, const ku::AlignedArray<T>& src) {
  dst = ku::AlignedArray<T>(src);
}

template <class T>
uint64_t tailHash(const ku::AlignedArray<T>& array) {
  const size_t bytes = array.size() * sizeof(T);
  if (bytes < sizeof(uint64_t)) return 0;
  uint64_t tail;
  std::memcpy(&tail, reinterpret_cast<const char*>(array.data()) + bytes - sizeof tail, sizeof tail);
  return tail;
}

template <class T>
uint64_t checksumOf(const ku::AlignedArray<T>& array) {
  return ku::checksum(array.data(), array.size() * sizeof(T));
}

}  // namespace kv
