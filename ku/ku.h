// Front functions of the mesh utility library: vector-typed calls adapted to the kernels'
// dispatch entries (counts multiplied by the component count where needed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ku/simd/kernels.h"
#include "ku/types.h"

namespace ku {

// Sum of the block's 32-bit words; trailing 1 to 3 bytes do not count. Blocks of 1 GiB and
// more are summed in 1 GiB chunks, each within the kernels' array limit, so a huge block
// never gets a wrapped or negative word count (same sum, since addition is associative).
inline uint64_t checksum(const void* data, size_t bytes) {
  constexpr size_t kChunkWords = size_t(1) << 28;
  const auto* words = static_cast<const uint32_t*>(data);
  size_t count = bytes >> 2;
  uint64_t sum = 0;
  for (; count > kChunkWords; count -= kChunkWords, words += kChunkWords) {
    sum += simd::sumU32(words, static_cast<int32_t>(kChunkWords));
  }
  return sum + simd::sumU32(words, static_cast<int32_t>(count));
}

// --- near-equality, bounds, negate-x, scale, normalise, interpolation ---

// Whether n vectors of a and b agree within eps in every component (simd::nearEqual over
// 2n, 3n or 4n floats). n * components must fit in 32 bits.
inline bool nearEqual(const float2* a, const float2* b, int32_t n, float eps) {
  return simd::nearEqual(reinterpret_cast<const float*>(a), reinterpret_cast<const float*>(b),
                         n * 2, eps);
}
inline bool nearEqual(const float3* a, const float3* b, int32_t n, float eps) {
  return simd::nearEqual(reinterpret_cast<const float*>(a), reinterpret_cast<const float*>(b),
                         n * 3, eps);
}
inline bool nearEqual(const float4* a, const float4* b, int32_t n, float eps) {
  return simd::nearEqual(reinterpret_cast<const float*>(a), reinterpret_cast<const float*>(b),
                         n * 4, eps);
}

// Per-component bounds of count points; with count 0 both outputs keep what they held.
inline void minMax(const float3* values, int32_t count, float3& minOut, float3& maxOut) {
  simd::minMaxFloat3(values, count, &minOut, &maxOut);
}

// Negates x of n vectors in place.
inline void invertX(float3* v, int32_t n) { simd::invertXFloat3(v, n); }
inline void invertX(float4* v, int32_t n) { simd::invertXFloat4(v, n); }

// Multiplies every component of n vectors by s, in place.
inline void scale(float3* v, float s, int32_t n) {
  simd::scale(reinterpret_cast<float*>(v), s, n * 3);
}

// dst[i] = a[i] * (1 - t) + b[i] * t for every component of n vectors (w included).
inline void lerp(float2* dst, const float2* a, const float2* b, int32_t n, float t) {
  simd::lerp(reinterpret_cast<float*>(dst), reinterpret_cast<const float*>(a),
             reinterpret_cast<const float*>(b), n * 2, t);
}
inline void lerp(float3* dst, const float3* a, const float3* b, int32_t n, float t) {
  simd::lerp(reinterpret_cast<float*>(dst), reinterpret_cast<const float*>(a),
             reinterpret_cast<const float*>(b), n * 3, t);
}
inline void lerp(float4* dst, const float4* a, const float4* b, int32_t n, float t) {
  simd::lerp(reinterpret_cast<float*>(dst), reinterpret_cast<const float*>(a),
             reinterpret_cast<const float*>(b), n * 4, t);
}

// Blends n vectors and scales each to unit length; the float4 form keeps a's w. dst should
// start on a 16-byte boundary; it may be a or b.
inline void lerpNormalize(float3* dst, const float3* a, const float3* b, int32_t n, float t) {
  simd::lerpNormalizeFloat3(dst, a, b, n, t);
}
inline void lerpNormalize(float4* dst, const float4* a, const float4* b, int32_t n, float t) {
  simd::lerpNormalizeFloat4(dst, a, b, n, t);
}

// --- half and normalised-integer conversions ---

// --- matrix transforms, vertex normals and tangents ---

}  // namespace ku
