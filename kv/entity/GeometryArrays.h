// What the geometry classes do with whole arrays: share, copy and interpolate them, and sum
// their quick hashes and checksums.
//
// The quick hash looks at 8 bytes per array so the scene hash stays cheap: an array's last 8
// bytes read as a little-endian u64, 0 for an array of fewer than 8 bytes. The checksum is
// ku::checksum over the array's bytes. Sums of them wrap modulo 2^64.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ku/aligned_array.h"
#include "ku/ku.h"
#include "ku/types.h"
#include "kv/entity/DeltaMath.h"
#include "kv/wire/ChunkedKernels.h"

namespace kv {

// Makes dst a view of src's elements, whatever dst held. (Plain assignment leaves dst as it
// was when dst already shows src's address, which a pooled array's stale view can.)
template <class T>
void share(ku::AlignedArray<T>& dst, const ku::AlignedArray<T>& src) {
  dst = ku::AlignedArray<T>(src);
}

namespace detail {

// Quaternions meet the kernels as float4.
template <class T>
const auto* kernelData(const ku::AlignedArray<T>& a) {
  if constexpr (std::is_same_v<T, ku::quatf>) {
    return reinterpret_cast<const ku::float4*>(a.data());
  } else {
    return a.data();
  }
}

}  // namespace detail

// As many elements, each component within the delta tolerance (a NaN difference agrees).
template <class T>
bool nearEqualArrays(const ku::AlignedArray<T>& a, const ku::AlignedArray<T>& b) {
  return a.size() == b.size() &&
         kv::nearEqual(detail::kernelData(a), detail::kernelData(b), a.size(), kNearEpsilon);
}

// An own copy of src's elements in dst; dst may be src, whose view (if any) is then copied.
template <class T>
void copyOwn(ku::AlignedArray<T>& dst, const ku::AlignedArray<T>& src) {
  if (&dst != &src) share(dst, src);
  dst.detach();
}

// The interpolation of one array: when a and b have as many elements, dst receives
// kernel(dst, a, b, n) over them; otherwise it becomes a copy of a, so nothing past the end
// of either is read. When dst is a or b it is written in place, so a view is copied first,
// not forgotten; any other dst is resized to a's count.
template <class T, class Kernel>
void blendArray(ku::AlignedArray<T>& dst, const ku::AlignedArray<T>& a,
                const ku::AlignedArray<T>& b, Kernel&& kernel) {
  if (a.size() != b.size()) return copyOwn(dst, a);
  if (&dst == &a || &dst == &b) {
    dst.detach();
  } else {
    dst.resizeDiscard(a.size());
  }
  kernel(dst.mutableData(), a.data(), b.data(), a.size());
}

template <class T>
uint64_t tailHash(const ku::AlignedArray<T>& array) {
  const size_t bytes = array.size() * sizeof(T);
  if (bytes < sizeof(uint64_t)) return 0;
  uint64_t tail;
  std::memcpy(&tail, reinterpret_cast<const char*>(array.data()) + bytes - sizeof tail,
              sizeof tail);
  return tail;
}

template <class T>
uint64_t checksumOf(const ku::AlignedArray<T>& array) {
  return ku::checksum(array.data(), array.size() * sizeof(T));
}

}  // namespace kv
