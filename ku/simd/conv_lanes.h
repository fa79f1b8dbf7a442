// Lane operations of the conversion kernels: one block of kLanes 32-bit lanes as a float
// vector (VF), an integer vector (VI) and a lane mask (VM), with the same operations in all
// three builds. AVX has no 256-bit integer arithmetic, so its integer adds, shifts and
// compares work on two 128-bit halves; bitwise operations use the float domain.
//
// Included by kernel sources only, after ku/simd/target.h. Everything here has internal
// linkage (anonymous namespace), so the three builds never share a copy.
#pragma once

#include "ku/simd/target.h"

namespace ku::simd::KU_ISA {
namespace {

#if defined(KU_TARGET_AVX512)
using VF = __m512;
using VI = __m512i;
using VM = __mmask16;
#elif defined(KU_TARGET_AVX)
using VF = __m256;
using VI = __m256i;
using VM = __m256i;
#else
using VF = __m128;
using VI = __m128i;
using VM = __m128i;
#endif

#if defined(KU_TARGET_AVX)
inline __m128i loHalf(__m256i v) { return _mm256_castsi256_si128(v); }
inline __m128i hiHalf(__m256i v) { return _mm256_extractf128_si256(v, 1); }
inline __m256i joinHalves(__m128i lo, __m128i hi) {
  return _mm256_insertf128_si256(_mm256_castsi128_si256(lo), hi, 1);
}
#endif

inline VF fLoad(const float* p) {
#if defined(KU_TARGET_AVX512)
  return _mm512_loadu_ps(p);
#elif defined(KU_TARGET_AVX)
  return _mm256_loadu_ps(p);
#else
  return _mm_loadu_ps(p);
#endif
}

inline void fStore(float* p, VF v) {
#if defined(KU_TARGET_AVX512)
  _mm512_storeu_ps(p, v);
#elif defined(KU_TARGET_AVX)
  _mm256_storeu_ps(p, v);
#else
  _mm_storeu_ps(p, v);
#endif
}

inline VF fSet(float x) {
#if defined(KU_TARGET_AVX512)
  return _mm512_set1_ps(x);
#elif defined(KU_TARGET_AVX)
  return _mm256_set1_ps(x);
#else
  return _mm_set1_ps(x);
#endif
}

// Bit pattern as a 32-bit lane value (the constants of the conversions are given as bits).
inline VI iSet(uint32_t bits) {
#if defined(KU_TARGET_AVX512)
  return _mm512_set1_epi32(int32_t(bits));
#elif defined(KU_TARGET_AVX)
  return _mm256_set1_epi32(int32_t(bits));
#else
  return _mm_set1_epi32(int32_t(bits));
#endif
}

inline VF asF(VI v) {
#if defined(KU_TARGET_AVX512)
  return _mm512_castsi512_ps(v);
#elif defined(KU_TARGET_AVX)
  return _mm256_castsi256_ps(v);
#else
  return _mm_castsi128_ps(v);
#endif
}

inline VI asI(VF v) {
#if defined(KU_TARGET_AVX512)
  return _mm512_castps_si512(v);
#elif defined(KU_TARGET_AVX)
  return _mm256_castps_si256(v);
#else
  return _mm_castps_si128(v);
#endif
}

inline VF fMul(VF a, VF b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_mul_ps(a, b);
#elif defined(KU_TARGET_AVX)
  return _mm256_mul_ps(a, b);
#else
  return _mm_mul_ps(a, b);
#endif
}

inline VF fAdd(VF a, VF b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_add_ps(a, b);
#elif defined(KU_TARGET_AVX)
  return _mm256_add_ps(a, b);
#else
  return _mm_add_ps(a, b);
#endif
}

// a < b ? a : b, lane by lane: the second argument on ties and NaNs.
inline VF fMin(VF a, VF b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_min_ps(a, b);
#elif defined(KU_TARGET_AVX)
  return _mm256_min_ps(a, b);
#else
  return _mm_min_ps(a, b);
#endif
}

// a > b ? a : b, lane by lane: the second argument on ties and NaNs.
inline VF fMax(VF a, VF b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_max_ps(a, b);
#elif defined(KU_TARGET_AVX)
  return _mm256_max_ps(a, b);
#else
  return _mm_max_ps(a, b);
#endif
}

// Float to int32, truncating toward zero whatever the rounding mode.
inline VI fToITrunc(VF v) {
#if defined(KU_TARGET_AVX512)
  return _mm512_cvttps_epi32(v);
#elif defined(KU_TARGET_AVX)
  return _mm256_cvttps_epi32(v);
#else
  return _mm_cvttps_epi32(v);
#endif
}

// Int32 to float (exact for every code of 24 bits or less).
inline VF iToF(VI v) {
#if defined(KU_TARGET_AVX512)
  return _mm512_cvtepi32_ps(v);
#elif defined(KU_TARGET_AVX)
  return _mm256_cvtepi32_ps(v);
#else
  return _mm_cvtepi32_ps(v);
#endif
}

inline VI iAnd(VI a, VI b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_and_si512(a, b);
#elif defined(KU_TARGET_AVX)
  return asI(_mm256_and_ps(asF(a), asF(b)));
#else
  return _mm_and_si128(a, b);
#endif
}

inline VI iOr(VI a, VI b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_or_si512(a, b);
#elif defined(KU_TARGET_AVX)
  return asI(_mm256_or_ps(asF(a), asF(b)));
#else
  return _mm_or_si128(a, b);
#endif
}

inline VI iAdd(VI a, VI b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_add_epi32(a, b);
#elif defined(KU_TARGET_AVX)
  return joinHalves(_mm_add_epi32(loHalf(a), loHalf(b)), _mm_add_epi32(hiHalf(a), hiHalf(b)));
#else
  return _mm_add_epi32(a, b);
#endif
}

// Logical shifts by a constant count.
template <int N>
inline VI iSrl(VI v) {
#if defined(KU_TARGET_AVX512)
  return _mm512_srli_epi32(v, N);
#elif defined(KU_TARGET_AVX)
  return joinHalves(_mm_srli_epi32(loHalf(v), N), _mm_srli_epi32(hiHalf(v), N));
#else
  return _mm_srli_epi32(v, N);
#endif
}

template <int N>
inline VI iSll(VI v) {
#if defined(KU_TARGET_AVX512)
  return _mm512_slli_epi32(v, N);
#elif defined(KU_TARGET_AVX)
  return joinHalves(_mm_slli_epi32(loHalf(v), N), _mm_slli_epi32(hiHalf(v), N));
#else
  return _mm_slli_epi32(v, N);
#endif
}

inline VM iEq(VI a, VI b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_cmpeq_epi32_mask(a, b);
#elif defined(KU_TARGET_AVX)
  return joinHalves(_mm_cmpeq_epi32(loHalf(a), loHalf(b)), _mm_cmpeq_epi32(hiHalf(a), hiHalf(b)));
#else
  return _mm_cmpeq_epi32(a, b);
#endif
}

// Signed comparison a > b.
inline VM iGt(VI a, VI b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_cmpgt_epi32_mask(a, b);
#elif defined(KU_TARGET_AVX)
  return joinHalves(_mm_cmpgt_epi32(loHalf(a), loHalf(b)), _mm_cmpgt_epi32(hiHalf(a), hiHalf(b)));
#else
  return _mm_cmpgt_epi32(a, b);
#endif
}

// Lanes of `ifSet` where the mask is set, of `ifClear` elsewhere.
inline VI iSelect(VM mask, VI ifSet, VI ifClear) {
#if defined(KU_TARGET_AVX512)
  return _mm512_mask_blend_epi32(mask, ifClear, ifSet);
#elif defined(KU_TARGET_AVX)
  // Bitwise rather than a blend: GCC 12 folds a 256-bit blend whose mask it can trace to a
  // comparison into per-lane branches.
  return asI(_mm256_or_ps(_mm256_and_ps(asF(mask), asF(ifSet)),
                          _mm256_andnot_ps(asF(mask), asF(ifClear))));
#else
  return _mm_blendv_epi8(ifClear, ifSet, mask);
#endif
}

// Float comparisons (ordered: false when either is NaN; unordered: true when either is NaN).
inline VM fGe(VF a, VF b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ);
#elif defined(KU_TARGET_AVX)
  return asI(_mm256_cmp_ps(a, b, _CMP_GE_OQ));
#else
  return asI(_mm_cmpge_ps(a, b));
#endif
}

inline VM fLt(VF a, VF b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ);
#elif defined(KU_TARGET_AVX)
  return asI(_mm256_cmp_ps(a, b, _CMP_LT_OQ));
#else
  return asI(_mm_cmplt_ps(a, b));
#endif
}

inline VM fIsNan(VF a) {
#if defined(KU_TARGET_AVX512)
  return _mm512_cmp_ps_mask(a, a, _CMP_UNORD_Q);
#elif defined(KU_TARGET_AVX)
  return asI(_mm256_cmp_ps(a, a, _CMP_UNORD_Q));
#else
  return asI(_mm_cmpunord_ps(a, a));
#endif
}

// Lanes of `ifSet` where the mask is set, of `ifClear` elsewhere (the mask from a float
// comparison; see iSelect for integer ones).
inline VF fSelect(VM mask, VF ifSet, VF ifClear) {
#if defined(KU_TARGET_AVX512)
  return _mm512_mask_blend_ps(mask, ifClear, ifSet);
#elif defined(KU_TARGET_AVX)
  return asF(iSelect(mask, asI(ifSet), asI(ifClear)));
#else
  return _mm_blendv_ps(ifClear, ifSet, asF(mask));
#endif
}

// a with b OR-ed into the lanes where the mask is set.
inline VI iOrWhere(VM mask, VI a, VI b) {
#if defined(KU_TARGET_AVX512)
  return _mm512_mask_or_epi32(a, mask, a, b);
#else
  return iOr(a, iAnd(mask, b));
#endif
}

}  // namespace
}  // namespace ku::simd::KU_ISA
