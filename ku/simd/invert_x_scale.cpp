// Negate-x and scale, in place. Whole blocks multiply by a sign pattern (or the factor); the
// vectors left after the last block get a plain sign flip of x, which leaves y, z and w
// unread.
#include "ku/simd/target.h"

namespace ku::simd::KU_ISA {
namespace {

// -1 at every x position of packed float3 (index % 3 == 0) or float4 (index % 4 == 0) data,
// +1 elsewhere; a block starts at index 0 of the pattern, and any lane count fits.
alignas(64) constexpr float kSigns3[48] = {
    -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1,
    -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1};
alignas(64) constexpr float kSigns4[16] = {-1, 1, 1, 1, -1, 1, 1, 1, -1, 1, 1, 1, -1, 1, 1, 1};

inline void flipSign(float* x) {
  uint32_t bits;
  __builtin_memcpy(&bits, x, 4);
  bits ^= 0x80000000u;
  __builtin_memcpy(x, &bits, 4);
}

#if defined(KU_TARGET_AVX512)
inline void mulStore(float* p, const float* k) {
  _mm512_storeu_ps(p, _mm512_mul_ps(_mm512_loadu_ps(p), _mm512_load_ps(k)));
}
#elif defined(KU_TARGET_AVX)
inline void mulStore(float* p, const float* k) {
  _mm256_storeu_ps(p, _mm256_mul_ps(_mm256_loadu_ps(p), _mm256_load_ps(k)));
}
#else
inline void mulStore(float* p, const float* k) {
  _mm_storeu_ps(p, _mm_mul_ps(_mm_loadu_ps(p), _mm_load_ps(k)));
}
#endif

}  // namespace

void invertXFloat3(ku::float3* v, int32_t n) {
  if (n <= 0) return;
  float* f = reinterpret_cast<float*>(v);
  const int64_t blocked = n & ~int32_t(kLanes - 1);  // kLanes vectors: three registers
  int64_t i = 0;
  for (; i < blocked; i += kLanes) {
    float* p = f + i * 3;
    mulStore(p, kSigns3);
    mulStore(p + kLanes, kSigns3 + kLanes);
    mulStore(p + 2 * kLanes, kSigns3 + 2 * kLanes);
  }
  for (; i < n; ++i) flipSign(f + i * 3);
}

void invertXFloat4(ku::float4* v, int32_t n) {
  if (n <= 0) return;
  float* f = reinterpret_cast<float*>(v);
  constexpr int32_t kPerBlock = kLanes / 4;  // one register
  const int64_t blocked = n & ~int32_t(kPerBlock - 1);
  int64_t i = 0;
  for (; i < blocked; i += kPerBlock) mulStore(f + i * 4, kSigns4);
  for (; i < n; ++i) flipSign(f + i * 4);
}

void scale(float* v, float s, int32_t n) {
  if (n <= 0) return;
  constexpr int32_t kBlock = 4 * kLanes;
  const int64_t blocked = n & ~int32_t(kBlock - 1);
  int64_t i = 0;
#if defined(KU_TARGET_AVX512)
  const __m512 k = _mm512_set1_ps(s);
  for (; i < blocked; i += kBlock) {
    for (int r = 0; r < 4; ++r)
      _mm512_storeu_ps(v + i + 16 * r, _mm512_mul_ps(k, _mm512_loadu_ps(v + i + 16 * r)));
  }
#elif defined(KU_TARGET_AVX)
  const __m256 k = _mm256_set1_ps(s);
  for (; i < blocked; i += kBlock) {
    for (int r = 0; r < 4; ++r)
      _mm256_storeu_ps(v + i + 8 * r, _mm256_mul_ps(k, _mm256_loadu_ps(v + i + 8 * r)));
  }
#else
  const __m128 k = _mm_set1_ps(s);
  for (; i < blocked; i += kBlock) {
    for (int r = 0; r < 4; ++r)
      _mm_storeu_ps(v + i + 4 * r, _mm_mul_ps(_mm_loadu_ps(v + i + 4 * r), k));
  }
#endif
  for (; i < n; ++i) v[i] = v[i] * s;
}

}  // namespace ku::simd::KU_ISA
