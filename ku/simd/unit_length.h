// The unit-length step shared by every kernel that makes vectors unit length, for kernel
// sources only (included after ku/simd/target.h; compiled once per instruction set).
//
// For a vector (x, y, z): L = squared length, s = sqrt(L) correctly rounded, e = the
// processor's reciprocal estimate of s, r = e * (2 - s * e) (one Newton-Raphson step), and the
// result is (x * r, y * r, z * r). No division and no guard: a zero, infinite or NaN length
// gives NaN in all three components.
//
// SSE4.1 and AVX round every product and sum: L = (x*x + y*y) + z*z, then s*e, 2 - s*e and
// e * (2 - s*e) each rounded. AVX-512 rounds y*y, adds x*x and then z*z in two fused
// multiply-adds, and computes 2 - s*e as one fused step; its blocks use the 14-bit estimate,
// its single elements the 12-bit one.
//
// Only static inline functions and intrinsics: each instruction-set build keeps its own copy.
#pragma once

#include <immintrin.h>

// Four lanes, every step rounded (the SSE4.1 and AVX arithmetic).
static inline void kuUnitLength128(__m128* x, __m128* y, __m128* z) {
  const __m128 len2 =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(*x, *x), _mm_mul_ps(*y, *y)), _mm_mul_ps(*z, *z));
  const __m128 s = _mm_sqrt_ps(len2);
  const __m128 e = _mm_rcp_ps(s);
  const __m128 r = _mm_mul_ps(e, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(s, e)));
  *x = _mm_mul_ps(*x, r);
  *y = _mm_mul_ps(*y, r);
  *z = _mm_mul_ps(*z, r);
}

#if defined(__AVX__)
// Eight lanes, every step rounded: the same bits per lane as kuUnitLength128.
static inline void kuUnitLength256(__m256* x, __m256* y, __m256* z) {
  const __m256 len2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(*x, *x), _mm256_mul_ps(*y, *y)),
                                    _mm256_mul_ps(*z, *z));
  const __m256 s = _mm256_sqrt_ps(len2);
  const __m256 e = _mm256_rcp_ps(s);
  const __m256 r = _mm256_mul_ps(e, _mm256_sub_ps(_mm256_set1_ps(2.0f), _mm256_mul_ps(s, e)));
  *x = _mm256_mul_ps(*x, r);
  *y = _mm256_mul_ps(*y, r);
  *z = _mm256_mul_ps(*z, r);
}
#endif

#if defined(__AVX512F__)
// Sixteen lanes: fused squared length and Newton step, 14-bit estimate.
static inline void kuUnitLength512(__m512* x, __m512* y, __m512* z) {
  const __m512 len2 = _mm512_fmadd_ps(*z, *z, _mm512_fmadd_ps(*x, *x, _mm512_mul_ps(*y, *y)));
  const __m512 s = _mm512_sqrt_ps(len2);
  const __m512 e = _mm512_rcp14_ps(s);
  const __m512 r = _mm512_mul_ps(e, _mm512_fnmadd_ps(s, e, _mm512_set1_ps(2.0f)));
  *x = _mm512_mul_ps(*x, r);
  *y = _mm512_mul_ps(*y, r);
  *z = _mm512_mul_ps(*z, r);
}
#endif

// One vector with the 12-bit estimate; fused as in the AVX-512 blocks when built for AVX-512.
static inline void kuUnitLengthSingle(float* x, float* y, float* z) {
  const __m128 vx = _mm_set_ss(*x), vy = _mm_set_ss(*y), vz = _mm_set_ss(*z);
  const __m128 two = _mm_set_ss(2.0f);
#if defined(__AVX512F__)
  const __m128 len2 = _mm_fmadd_ss(vz, vz, _mm_fmadd_ss(vx, vx, _mm_mul_ss(vy, vy)));
  const __m128 s = _mm_sqrt_ss(len2);
  const __m128 e = _mm_rcp_ss(s);
  const __m128 r = _mm_mul_ss(e, _mm_fnmadd_ss(s, e, two));
#else
  const __m128 len2 =
      _mm_add_ss(_mm_add_ss(_mm_mul_ss(vx, vx), _mm_mul_ss(vy, vy)), _mm_mul_ss(vz, vz));
  const __m128 s = _mm_sqrt_ss(len2);
  const __m128 e = _mm_rcp_ss(s);
  const __m128 r = _mm_mul_ss(e, _mm_sub_ss(two, _mm_mul_ss(s, e)));
#endif
  *x = _mm_cvtss_f32(_mm_mul_ss(vx, r));
  *y = _mm_cvtss_f32(_mm_mul_ss(vy, r));
  *z = _mm_cvtss_f32(_mm_mul_ss(vz, r));
}
