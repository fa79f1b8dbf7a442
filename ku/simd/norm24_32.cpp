// 24- and 32-bit signed normalised conversions. The scale 2147483647 needs double precision:
// in single precision 1.0 x 2147483647 rounds to 2^31 and overflows the code. snorm24 is the
// snorm32 code without its low byte, held as three packed bytes.
#include "ku/simd/target.h"
#include "ku/simd/conv_codes.h"

namespace ku::simd::KU_ISA {
namespace {

constexpr double kScale = 2147483647.0;
// The double nearest to 1/2147483647: (2^31 + 1) x 2^-62.
constexpr uint64_t kInverseBits = 0x3E00000000200000ull;

// Clamp to -1..1 (a NaN becomes -1), widen to double, scale, truncate toward zero.
inline VI encodeSnorm32(VF x) {
  const VF y = fMin(fMax(x, fSet(-1.0f)), fSet(1.0f));
#if defined(KU_TARGET_AVX512)
  const __m512d k = _mm512_set1_pd(kScale);
  const __m256i lo =
      _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(y)), k));
  const __m256i hi =
      _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_extractf32x8_ps(y, 1)), k));
  return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
#elif defined(KU_TARGET_AVX)
  const __m256d k = _mm256_set1_pd(kScale);
  const __m128i lo =
      _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(y)), k));
  const __m128i hi =
      _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(y, 1)), k));
  return joinHalves(lo, hi);
#else
  const __m128d k = _mm_set1_pd(kScale);
  const __m128i lo = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(y), k));
  const __m128i hi = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(y, y)), k));
  return _mm_unpacklo_epi64(lo, hi);
#endif
}

// Widen to double, multiply by the nearest double to 1/2147483647, round to float.
inline VF decodeSnorm32(VI v) {
#if defined(KU_TARGET_AVX512)
  const __m512d k = _mm512_castsi512_pd(_mm512_set1_epi64(int64_t(kInverseBits)));
  const __m256 lo =
      _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(v)), k));
  const __m256 hi =
      _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1)), k));
  return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
#elif defined(KU_TARGET_AVX)
  const __m256d k = _mm256_castsi256_pd(_mm256_set1_epi64x(int64_t(kInverseBits)));
  const __m128 lo = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(loHalf(v)), k));
  const __m128 hi = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(hiHalf(v)), k));
  return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
#else
  const __m128d k = _mm_castsi128_pd(_mm_set1_epi64x(int64_t(kInverseBits)));
  const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(v), k));
  const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(v, 8)), k));
  return _mm_movelh_ps(lo, hi);
#endif
}

}  // namespace

void floatToSnorm24(uint8_t* dst, const float* src, int32_t n) {
  encodeArray<Code24>(dst, src, n, [](VF x) { return encodeSnorm32(x); });
}

void snorm24ToFloat(float* dst, const uint8_t* src, int32_t n) {
  decodeArray<Code24>(dst, src, n, [](VI v) { return decodeSnorm32(v); });
}

void floatToSnorm32(int32_t* dst, const float* src, int32_t n) {
  encodeArray<Code32>(dst, src, n, [](VF x) { return encodeSnorm32(x); });
}

void snorm32ToFloat(float* dst, const int32_t* src, int32_t n) {
  decodeArray<Code32>(dst, src, n, [](VI v) { return decodeSnorm32(v); });
}

}  // namespace ku::simd::KU_ISA
