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
inline VI encodeHalves(VF x) {
  // Rounding fixed in the instruction: the thread's rounding mode does not matter.
  return _mm512_cvtepu16_epi32(_mm512_cvtps_ph(x, _MM_FROUND_TO_NEAREST_INT));
}

inline VF decodeHalves(VI h) { return _mm512_cvtph_ps(_mm512_cvtepi32_epi16(h)); }
#else
inline VI encodeHalves(VF x) {
  const VI bits = asI(x);
  const VI sign = iAnd(iSrl<16>(bits), iSet(0x8000));
  const VI magnitude = iAnd(bits, iSet(0x7fffffff));
  // Dropping the 12 lowest fraction bits leaves the rounding bit on top of the cleared ones,
  // so the single carry added below rounds ties away from zero.
  const VF truncated = asF(iAnd(bits, iSet(0x7ffff000)));
  // Times 2^-112: the exponent bias moves from 127 to 15; below 2^-14 the product is a
  // subnormal float whose fraction is the half's subnormal fraction.
  VF scaled = fMul(truncated, asF(iSet(0x07800000)));
  scaled = fMin(scaled, asF(iSet(0x0f7ff000)));  // 65520 x 2^-112: everything above is infinity
  VI half = iSrl<13>(iAdd(asI(scaled), iSet(0x1000)));
  half = iSelect(iEq(magnitude, iSet(0x7f800000)), iSet(0x7c00), half);
  half = iSelect(iGt(magnitude, iSet(0x7f800000)), iSet(0x7e00), half);
  return iOr(half, sign);
}

inline VF decodeHalves(VI h) {
  const VI v = iSll<13>(h);
  const VI exponent = iAnd(v, iSet(0x0f800000));
  const VI body = iAnd(v, iSet(0x0fffe000));  // exponent and fraction, no sign
  // Exponent 31: all float exponent bits set, fraction (NaN payload and quiet bit) kept.
  const VI infOrNan = iOr(v, iSet(0x70000000));
  // Exponent 0: 1.fraction x 2^-14 minus 2^-14 is exact, so no subnormal float is involved.
  const VI small = asI(fAdd(asF(iAdd(body, iSet(0x38800000))), asF(iSet(0xb8800000))));
  const VI normal = iAdd(body, iSet(0x38000000));
  VI r = iSelect(iEq(exponent, iSet(0x0f800000)), infOrNan, normal);
  r = iSelect(iEq(exponent, iSet(0)), small, r);
  return asF(iOr(r, iAnd(iSll<16>(h), iSet(0x80000000))));
}
#endif

}  // namespace

void floatToHalf(uint16_t* dst, const float* src, int32_t n) {
  encodeArray<Code16<false>>(dst, src, n, [](VF x) { return encodeHalves(x); });
}

void halfToFloat(float* dst, const uint16_t* src, int32_t n) {
  decodeArray<Code16<false>>(dst, src, n, [](VI h) { return decodeHalves(h); });
}

}  // namespace ku::simd::KU_ISA
