// Half-precision conversions. SSE4.1 and AVX compute them with integer and float lane
// arithmetic (round to nearest, ties away from zero; every NaN becomes the quiet 0x7e00 with
// its sign); AVX-512 uses the processor's conversion instructions (ties to even, NaN payloads
// kept). Levels 2 to 4 run the AVX code even where the processor has the instructions, so all
// AVX-level machines give the same words.
#include "ku/simd/target.h"
#include "ku/simd/conv_codes.h"

namespace ku::simd::KU_ISA {
namespace {

#if defined(KU_TARGET_AVX512)
using HalfCode = Code16<false>;

inline VI encodeHalves(VF x) {
  // Rounding fixed in the instruction: the thread's rounding mode does not matter.
  return _mm512_cvtepu16_epi32(_mm512_cvtps_ph(x, _MM_FROUND_TO_NEAREST_INT));
}

inline VF decodeHalves(VI h) { return _mm512_cvtph_ps(_mm512_cvtepi32_epi16(h)); }
#else
inline VI encodeHalves(VF x) {
  // Dropping the 12 lowest fraction bits leaves the rounding bit on top of the cleared ones,
  // so the single carry added below rounds ties away from zero.
  const VF truncated = asF(iAnd(asI(x), iSet(0x7ffff000)));
  // Times 2^-112: the exponent bias moves from 127 to 15; below 2^-14 the product is a
  // subnormal float whose fraction is the half's subnormal fraction. The minimum clamps at
  // 65520 x 2^-112, which becomes infinity; infinities and NaNs (the minimum's second operand
  // wins over a NaN) land there too, and NaNs then get the quiet bit: 0x7e00.
  const VF scaled = fMin(fMul(truncated, asF(iSet(0x07800000))), asF(iSet(0x0f7ff000)));
  const VI rounded = iOrWhere(fIsNan(x), iAdd(asI(scaled), iSet(0x1000)), iSet(0x00400000));
  const VI sign = iSrl<16>(iAnd(asI(x), iSet(0x80000000)));
  return iOr(iSrl<13>(rounded), sign);
}

// h holds each half in the upper 16 bits of its lane (HalfCode below).
inline VF decodeHalves(VI h) {
  // Exponent and fraction moved to the float's places, the exponent rebiased from 15 to 127:
  // the result for normal halves. As a float it is never subnormal nor NaN, so the range
  // tests below do not depend on the floating-point control.
  const VI rebiased = iAdd(iSrl<3>(iAnd(h, iSet(0x7fff0000))), iSet(0x38000000));
  const VF normal = asF(rebiased);
  // Exponent 31 (65536 and up after rebiasing): the float exponent becomes all ones, the
  // fraction (NaN payload and quiet bit) stays as it is.
  const VF wide = asF(iOrWhere(fGe(normal, fSet(65536.0f)), rebiased, iSet(0x38000000)));
  // Exponent 0: 1.fraction x 2^-14 minus 2^-14 is exact, so no subnormal float is involved.
  const VF small = fAdd(asF(iOr(rebiased, iSet(0x00800000))), asF(iSet(0xb8800000)));
  const VF r = fSelect(fLt(normal, asF(iSet(0x38800000))), small, wide);
  return asF(iOr(asI(r), iAnd(h, iSet(0x80000000))));
}

// Halves in the upper 16 bits of each lane, where the float's sign and exponent sit.
struct HalfCode {
  static constexpr int32_t kBytes = 2;
  static VI load(const uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
#if defined(KU_TARGET_AVX)
    const __m128i w = _mm_loadu_si128((const __m128i*)p);
    return joinHalves(_mm_unpacklo_epi16(zero, w), _mm_unpackhi_epi16(zero, w));
#else
    return _mm_unpacklo_epi16(zero, _mm_loadl_epi64((const __m128i*)p));
#endif
  }
};
#endif

}  // namespace

void floatToHalf(uint16_t* dst, const float* src, int32_t n) {
  encodeArray<Code16<false>>(dst, src, n, [](VF x) { return encodeHalves(x); });
}

void halfToFloat(float* dst, const uint16_t* src, int32_t n) {
  decodeArray<HalfCode>(dst, src, n, [](VI h) { return decodeHalves(h); });
}

}  // namespace ku::simd::KU_ISA
