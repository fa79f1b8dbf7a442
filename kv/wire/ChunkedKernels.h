// The ku array kernels over whole arrays of any length.
//
// A kernel call takes a signed 32-bit count and must cover less than 2 GiB, while a wire
// array may hold 4G elements. These forms take size_t counts and call the kernel once per
// chunk of at most 1 GiB. Chunks are a multiple of 16 elements, the widest block a kernel
// handles at once, so every element meets the same code (block or last partial block) and
// the same 16-byte alignment as in one call over the whole array: the results are equal.
// Bounds combine the chunks' bounds with the kernel's own selection.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ku/ku.h"
#include "ku/types.h"

namespace kv {

namespace detail {

template <class T>
constexpr size_t kKernelChunk = ((size_t(1) << 30) / sizeof(T)) & ~size_t(15);

// fn(first element, count) per chunk of at most `chunk` elements.
template <class Fn>
void forEachChunk(size_t n, size_t chunk, Fn&& fn) {
  for (size_t at = 0; at < n; at += chunk) fn(at, int32_t(std::min(chunk, n - at)));
}

template <class T>
bool nearEqualChunked(const T* a, const T* b, size_t n, float eps, size_t chunk) {
  for (size_t at = 0; at < n; at += chunk) {
    if (!ku::nearEqual(a + at, b + at, int32_t(std::min(chunk, n - at)), eps)) return false;
  }
  return true;
}

inline void minMaxChunked(const ku::float3* points, size_t n, ku::float3& minOut,
                          ku::float3& maxOut, size_t chunk) {
  bool first = true;
  forEachChunk(n, chunk, [&](size_t at, int32_t count) {
    ku::float3 bounds[2];
    ku::minMax(points + at, count, bounds[0], bounds[1]);
    if (first) {
      minOut = bounds[0];
      maxOut = bounds[1];
      first = false;
      return;
    }
    // The kernel itself picks between the running and the chunk's bounds.
    ku::float3 mins[2] = {minOut, bounds[0]}, maxs[2] = {maxOut, bounds[1]}, unused;
    ku::minMax(mins, 2, minOut, unused);
    ku::minMax(maxs, 2, unused, maxOut);
  });
}

template <class T>
void lerpChunked(T* dst, const T* a, const T* b, size_t n, float t, size_t chunk) {
  forEachChunk(n, chunk,
               [&](size_t at, int32_t count) { ku::lerp(dst + at, a + at, b + at, count, t); });
}

template <class T>
void lerpNormalizeChunked(T* dst, const T* a, const T* b, size_t n, float t, size_t chunk) {
  forEachChunk(n, chunk, [&](size_t at, int32_t count) {
    ku::lerpNormalize(dst + at, a + at, b + at, count, t);
  });
}

}  // namespace detail

// Whether n vectors of a and b agree within eps in every component (a NaN difference agrees).
template <class T>
bool nearEqual(const T* a, const T* b, size_t n, float eps) {
  return detail::nearEqualChunked(a, b, n, eps, detail::kKernelChunk<T>);
}

// Per-component bounds of n points; with n = 0 neither output is written.
inline void minMax(const ku::float3* points, size_t n, ku::float3& minOut, ku::float3& maxOut) {
  detail::minMaxChunked(points, n, minOut, maxOut, detail::kKernelChunk<ku::float3>);
}

// dst = a * (1 - t) + b * t per component; dst may be a or b.
template <class T>
void lerp(T* dst, const T* a, const T* b, size_t n, float t) {
  detail::lerpChunked(dst, a, b, n, t, detail::kKernelChunk<T>);
}

// As lerp, then each vector scaled to unit length (float4: w copied from a).
template <class T>
void lerpNormalize(T* dst, const T* a, const T* b, size_t n, float t) {
  detail::lerpNormalizeChunked(dst, a, b, n, t, detail::kKernelChunk<T>);
}

// Negates x of n vectors in place.
template <class T>
void invertX(T* v, size_t n) {
  detail::forEachChunk(n, detail::kKernelChunk<T>,
                       [&](size_t at, int32_t count) { ku::invertX(v + at, count); });
}

// Multiplies every component of n vectors by s, in place.
inline void scale(ku::float3* v, float s, size_t n) {
  detail::forEachChunk(n, detail::kKernelChunk<ku::float3>,
                       [&](size_t at, int32_t count) { ku::scale(v + at, s, count); });
}

// ku::checksum already sums in chunks: an array's checksum is ku::checksum(data, bytes).

}  // namespace kv
