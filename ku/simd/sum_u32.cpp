// Word-sum checksum: 32-bit words summed in 64-bit lanes, so no carries are ever lost.
#include "ku/simd/target.h"

namespace ku::simd::KU_ISA {
namespace {

// Software prefetch: large blocks come from DRAM, and the hardware prefetchers alone leave a
// fifth of the read bandwidth unused. Non-temporal, since each line is read once. Prefetches
// never fault, so running past the end of the block is harmless; the address is formed as an
// integer.
constexpr uintptr_t kPrefetchBytes = 2048;

inline void prefetchAhead(const uint32_t* at) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(at) + kPrefetchBytes),
               _MM_HINT_NTA);
}

}  // namespace

uint64_t sumU32(const uint32_t* words, int32_t count) {
  if (count <= 0) return 0;
  int32_t i = 0;
#if defined(KU_TARGET_AVX512)
  uint64_t lanes[8];
  const int32_t blocked = count & ~int32_t(kLanes - 1);
  __m512i acc0 = _mm512_setzero_si512(), acc1 = _mm512_setzero_si512();
  for (; i < blocked; i += 16) {
    prefetchAhead(words + i);
    acc0 = _mm512_add_epi64(acc0,
                            _mm512_cvtepu32_epi64(_mm256_loadu_si256((const __m256i*)(words + i))));
    acc1 = _mm512_add_epi64(
        acc1, _mm512_cvtepu32_epi64(_mm256_loadu_si256((const __m256i*)(words + i + 8))));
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
  // AVX has no 256-bit integer adds, so both it and SSE4.1 work on 128-bit vectors of two
  // 64-bit lanes: the even word of each lane (masked) goes to one accumulator, the odd word
  // (shifted down) to another. Masks and shifts need no shuffle unit, which the widening
  // loads would saturate. Two cache lines per iteration, then one vector at a time.
  const __m128i low = _mm_set1_epi64x(0xFFFFFFFF);
  __m128i even0 = _mm_setzero_si128(), odd0 = _mm_setzero_si128();
  __m128i even1 = _mm_setzero_si128(), odd1 = _mm_setzero_si128();
#define KU_SUM_STEP(even, odd, v)                      \
  even = _mm_add_epi64(even, _mm_and_si128((v), low)); \
  odd = _mm_add_epi64(odd, _mm_srli_epi64((v), 32))
  for (; i < (count & ~int32_t(31)); i += 32) {
    prefetchAhead(words + i);
    prefetchAhead(words + i + 16);
    const __m128i* v = (const __m128i*)(words + i);
    for (int k = 0; k < 8; k += 2) {
      KU_SUM_STEP(even0, odd0, _mm_loadu_si128(v + k));
      KU_SUM_STEP(even1, odd1, _mm_loadu_si128(v + k + 1));
    }
  }
  for (; i < (count & ~int32_t(3)); i += 4) {
    KU_SUM_STEP(even0, odd0, _mm_loadu_si128((const __m128i*)(words + i)));
  }
#undef KU_SUM_STEP
  uint64_t lanes[2];
  _mm_storeu_si128((__m128i*)lanes,
                   _mm_add_epi64(_mm_add_epi64(even0, odd0), _mm_add_epi64(even1, odd1)));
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
