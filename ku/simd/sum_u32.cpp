// Word-sum checksum: 32-bit words widened to 64-bit lanes, two accumulators, no carries.
#include "ku/simd/target.h"

namespace ku::simd::KU_ISA {

uint64_t sumU32(const uint32_t* words, int32_t count) {
  if (count <= 0) return 0;
  const int32_t blocked = count & ~int32_t(kLanes - 1);
  int32_t i = 0;
  uint64_t lanes[8];
#if defined(KU_TARGET_AVX512)
  __m512i acc0 = _mm512_setzero_si512(), acc1 = _mm512_setzero_si512();
  for (; i < blocked; i += 16) {
    acc0 = _mm512_add_epi64(acc0, _mm512_cvtepu32_epi64(_mm256_loadu_si256((const __m256i*)(words + i))));
    acc1 = _mm512_add_epi64(acc1, _mm512_cvtepu32_epi64(_mm256_loadu_si256((const __m256i*)(words + i + 8))));
  }
  if (i < count) {  // one masked step: lanes past the count are neither read nor added
    const __mmask16 m = (__mmask16)((1u << (count - i)) - 1u);
    const __m512i tail = _mm512_maskz_loadu_epi32(m, words + i);
    acc0 = _mm512_add_epi64(acc0, _mm512_cvtepu32_epi64(_mm512_castsi512_si256(tail)));
    acc1 = _mm512_add_epi64(acc1, _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(tail, 1)));
  }
  _mm512_storeu_si512(lanes, _mm512_add_epi64(acc0, acc1));
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
#else
  // AVX has no 256-bit integer adds, so both it and SSE4.1 widen and add in 128-bit halves.
  __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
#if defined(KU_TARGET_AVX)
  __m128i acc2 = _mm_setzero_si128(), acc3 = _mm_setzero_si128();
  for (; i < blocked; i += 8) {
    const __m128i lo = _mm_loadu_si128((const __m128i*)(words + i));
    const __m128i hi = _mm_loadu_si128((const __m128i*)(words + i + 4));
    acc0 = _mm_add_epi64(acc0, _mm_cvtepu32_epi64(lo));
    acc1 = _mm_add_epi64(acc1, _mm_cvtepu32_epi64(_mm_srli_si128(lo, 8)));
    acc2 = _mm_add_epi64(acc2, _mm_cvtepu32_epi64(hi));
    acc3 = _mm_add_epi64(acc3, _mm_cvtepu32_epi64(_mm_srli_si128(hi, 8)));
  }
  acc0 = _mm_add_epi64(acc0, acc2);
  acc1 = _mm_add_epi64(acc1, acc3);
#else
  for (; i < blocked; i += 4) {
    const __m128i w = _mm_loadu_si128((const __m128i*)(words + i));
    acc0 = _mm_add_epi64(acc0, _mm_cvtepu32_epi64(w));
    acc1 = _mm_add_epi64(acc1, _mm_cvtepu32_epi64(_mm_srli_si128(w, 8)));
  }
#endif
  _mm_storeu_si128((__m128i*)lanes, _mm_add_epi64(acc0, acc1));
  uint64_t sum = lanes[0] + lanes[1];
  for (; i < count; ++i) {  // tail: only words inside the count are read
    uint32_t w;
    __builtin_memcpy(&w, words + i, sizeof w);  // words need not be 4-byte aligned
    sum += w;
  }
  return sum;
#endif
}

}  // namespace ku::simd::KU_ISA
