// Near-equality: two float arrays agree when no value differs by eps or more. Blocks of kLanes
// values with an early return; the remaining values one at a time.
#include "ku/simd/target.h"

namespace ku::simd::KU_ISA {
namespace {

// One value: |a - b| by clearing the sign bit (a NaN stays NaN), then the ordered eps <= |d|.
inline bool differs(float a, float b, float eps) {
  const __m128 d = _mm_and_ps(_mm_sub_ss(_mm_set_ss(a), _mm_set_ss(b)),
                              _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
  return (_mm_movemask_ps(_mm_cmple_ss(_mm_set_ss(eps), d)) & 1) != 0;  // false on NaN
}

}  // namespace

bool nearEqual(const float* a, const float* b, int32_t n, float eps) {
  if (n <= 0) return true;
  const int32_t blocked = n & ~int32_t(kLanes - 1);
  int32_t i = 0;
#if defined(KU_TARGET_AVX512)
  const __m512 e = _mm512_set1_ps(eps);
  const __m512i absMask = _mm512_set1_epi32(0x7fffffff);
  for (; i < blocked; i += 16) {
    const __m512 d = _mm512_sub_ps(_mm512_loadu_ps(a + i), _mm512_loadu_ps(b + i));
    const __m512 ad = _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(d), absMask));
    if (_mm512_cmp_ps_mask(e, ad, _CMP_LE_OQ) != 0) return false;
  }
#elif defined(KU_TARGET_AVX)
  const __m256 e = _mm256_set1_ps(eps);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  for (; i < blocked; i += 8) {
    const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i));
    const __m256 hit = _mm256_cmp_ps(e, _mm256_and_ps(d, absMask), _CMP_LE_OQ);
    if (!_mm256_testz_ps(hit, hit)) return false;
  }
#else
  const __m128 e = _mm_set1_ps(eps);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  for (; i < blocked; i += 4) {
    const __m128 d = _mm_sub_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
    if (_mm_movemask_ps(_mm_cmple_ps(e, _mm_and_ps(d, absMask))) != 0) return false;
  }
#endif
  for (; i < n; ++i) {
    if (differs(a[i], b[i], eps)) return false;
  }
  return true;
}

}  // namespace ku::simd::KU_ISA
