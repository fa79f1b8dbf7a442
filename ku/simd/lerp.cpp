// Linear interpolation of two float arrays, a * (1 - t) + b * t, value by value. Blocks of
// kLanes values, then the remaining values: one masked step in AVX-512, value by value with
// the same arithmetic in AVX and SSE4.1. Offsets are 64-bit, so arrays of 2^29 floats or
// more work too.
#include "ku/simd/target.h"

namespace ku::simd::KU_ISA {

void lerp(float* dst, const float* a, const float* b, int32_t n, float t) {
  if (n <= 0) return;
  const float u = 1.0f - t;  // once per call
  const int64_t blocked = n & ~int32_t(kLanes - 1);
  int64_t i = 0;
#if defined(KU_TARGET_AVX512)
  // The second product is rounded, the first fused into the sum.
  const __m512 vu = _mm512_set1_ps(u), vt = _mm512_set1_ps(t);
  for (; i < blocked; i += 16) {
    const __m512 bt = _mm512_mul_ps(_mm512_loadu_ps(b + i), vt);
    _mm512_storeu_ps(dst + i, _mm512_fmadd_ps(_mm512_loadu_ps(a + i), vu, bt));
  }
  if (i < n) {
    const __mmask16 m = (__mmask16)((1u << (n - i)) - 1u);
    const __m512 bt = _mm512_mul_ps(_mm512_maskz_loadu_ps(m, b + i), vt);
    _mm512_mask_storeu_ps(dst + i, m, _mm512_fmadd_ps(_mm512_maskz_loadu_ps(m, a + i), vu, bt));
  }
#elif defined(KU_TARGET_AVX)
  const __m256 vu = _mm256_set1_ps(u), vt = _mm256_set1_ps(t);
  for (; i < blocked; i += 8) {
    const __m256 au = _mm256_mul_ps(_mm256_loadu_ps(a + i), vu);
    const __m256 bt = _mm256_mul_ps(_mm256_loadu_ps(b + i), vt);
    _mm256_storeu_ps(dst + i, _mm256_add_ps(au, bt));
  }
  // The masked step value by value: some emulators fault on masked-off lanes of VMASKMOVPS
  // at a page end, and the arithmetic per value is the same.
  for (; i < n; ++i) {
    const __m128 au = _mm_mul_ss(_mm_load_ss(a + i), _mm256_castps256_ps128(vu));
    const __m128 bt = _mm_mul_ss(_mm_load_ss(b + i), _mm256_castps256_ps128(vt));
    _mm_store_ss(dst + i, _mm_add_ss(au, bt));
  }
#else
  const __m128 vu = _mm_set1_ps(u), vt = _mm_set1_ps(t);
  for (; i < blocked; i += 4) {
    const __m128 au = _mm_mul_ps(_mm_loadu_ps(a + i), vu);
    const __m128 bt = _mm_mul_ps(_mm_loadu_ps(b + i), vt);
    _mm_storeu_ps(dst + i, _mm_add_ps(au, bt));
  }
  for (; i < n; ++i) {
    const __m128 au = _mm_mul_ss(_mm_load_ss(a + i), vu);
    const __m128 bt = _mm_mul_ss(_mm_load_ss(b + i), vt);
    _mm_store_ss(dst + i, _mm_add_ss(au, bt));
  }
#endif
}

}  // namespace ku::simd::KU_ISA
