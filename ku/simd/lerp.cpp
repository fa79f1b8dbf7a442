// Linear interpolation of two float arrays, a * (1 - t) + b * t, value by value. Blocks of
// kLanes values, then the remaining values: one masked step in AVX-512, value by value with
// the same arithmetic in AVX and SSE4.1. Offsets are 64-bit, so arrays of 2^29 floats or
// more work too.
//
// Results far larger than the caches are streamed past them: a normal store would first read
// every destination line from memory. Streaming stores need an aligned destination, so the
// values before the first aligned block go one at a time (same arithmetic, same results).
#include "ku/simd/target.h"

namespace ku::simd::KU_ISA {
namespace {

constexpr int64_t kStreamFloats = int64_t(1) << 22;  // 16 MiB of results

#if defined(KU_TARGET_AVX512)
using Vec = __m512;
inline Vec splat(float f) { return _mm512_set1_ps(f); }
// The second product is rounded, the first fused into the sum.
inline Vec blend(const float* a, const float* b, Vec u, Vec t) {
  return _mm512_fmadd_ps(_mm512_loadu_ps(a), u, _mm512_mul_ps(_mm512_loadu_ps(b), t));
}
inline void store(float* p, Vec v, bool stream) {
  stream ? _mm512_stream_ps(p, v) : _mm512_storeu_ps(p, v);
}
inline void blendOne(float* d, const float* a, const float* b, float u, float t) {
  _mm_store_ss(
      d, _mm_fmadd_ss(_mm_load_ss(a), _mm_set_ss(u), _mm_mul_ss(_mm_load_ss(b), _mm_set_ss(t))));
}
#elif defined(KU_TARGET_AVX)
using Vec = __m256;
inline Vec splat(float f) { return _mm256_set1_ps(f); }
inline Vec blend(const float* a, const float* b, Vec u, Vec t) {
  return _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(a), u), _mm256_mul_ps(_mm256_loadu_ps(b), t));
}
inline void store(float* p, Vec v, bool stream) {
  stream ? _mm256_stream_ps(p, v) : _mm256_storeu_ps(p, v);
}
#else
using Vec = __m128;
inline Vec splat(float f) { return _mm_set1_ps(f); }
inline Vec blend(const float* a, const float* b, Vec u, Vec t) {
  return _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(a), u), _mm_mul_ps(_mm_loadu_ps(b), t));
}
inline void store(float* p, Vec v, bool stream) {
  stream ? _mm_stream_ps(p, v) : _mm_storeu_ps(p, v);
}
#endif

#if !defined(KU_TARGET_AVX512)
// Two rounded products, rounded sum.
inline void blendOne(float* d, const float* a, const float* b, float u, float t) {
  _mm_store_ss(d, _mm_add_ss(_mm_mul_ss(_mm_load_ss(a), _mm_set_ss(u)),
                             _mm_mul_ss(_mm_load_ss(b), _mm_set_ss(t))));
}
#endif

}  // namespace

void lerp(float* dst, const float* a, const float* b, int32_t n, float t) {
  if (n <= 0) return;
  const float u = 1.0f - t;  // once per call
  const Vec vu = splat(u), vt = splat(t);
  int64_t i = 0;
  const bool stream = n >= kStreamFloats;
  if (stream) {
    for (; (reinterpret_cast<uintptr_t>(dst + i) & (kLanes * 4 - 1)) != 0; ++i)
      blendOne(dst + i, a + i, b + i, u, t);
  }
  const int64_t blocked = i + ((n - i) & ~int64_t(kLanes - 1));
  for (; i < blocked; i += kLanes) store(dst + i, blend(a + i, b + i, vu, vt), stream);
  if (stream) _mm_sfence();  // streamed results ordered before anything the caller stores next
#if defined(KU_TARGET_AVX512)
  if (i < n) {
    const __mmask16 m = (__mmask16)((1u << (n - i)) - 1u);
    const __m512 bt = _mm512_mul_ps(_mm512_maskz_loadu_ps(m, b + i), vt);
    _mm512_mask_storeu_ps(dst + i, m, _mm512_fmadd_ps(_mm512_maskz_loadu_ps(m, a + i), vu, bt));
  }
#else
  // Some emulators fault on masked-off lanes of VMASKMOVPS at a page end: the AVX build
  // finishes value by value like SSE4.1, with the same arithmetic as its blocks.
  for (; i < n; ++i) blendOne(dst + i, a + i, b + i, u, t);
#endif
}

}  // namespace ku::simd::KU_ISA
