// 8- and 16-bit normalised conversions. Encoding clamps (a NaN becomes the lower bound),
// scales and truncates toward zero; decoding multiplies by the float nearest to 1/scale. All
// three builds give the same bits: the two fused steps of AVX-512 are exact either way.
#include "ku/simd/target.h"
#include "ku/simd/conv_codes.h"

namespace ku::simd::KU_ISA {
namespace {

// Clamps to lower..1 with max(x, lower) first, so a NaN takes the lower bound.
inline VF clampTo(VF x, float lower) { return fMin(fMax(x, fSet(lower)), fSet(1.0f)); }

inline VI scaleAndTruncate(VF y, uint32_t scaleBits) {
  return fToITrunc(fMul(y, asF(iSet(scaleBits))));
}

// -1..1 to 0..1 as y x 0.5 + 0.5; the product is exact (subnormal ones vanish in the sum).
inline VF toUnitRange(VF y) {
#if defined(KU_TARGET_AVX512)
  return _mm512_fmadd_ps(y, fSet(0.5f), fSet(0.5f));
#else
  return fAdd(fMul(y, fSet(0.5f)), fSet(0.5f));
#endif
}

inline VF scaleCodes(VI codes, uint32_t reciprocalBits) {
  return fMul(iToF(codes), asF(iSet(reciprocalBits)));
}

// t x 2 - 1 with t in 0..1; doubling is exact, so fused or not gives the same bits.
inline VF fromUnitRange(VF t) {
#if defined(KU_TARGET_AVX512)
  return _mm512_fmadd_ps(t, fSet(2.0f), fSet(-1.0f));
#else
  return fAdd(fAdd(t, t), fSet(-1.0f));
#endif
}

constexpr uint32_t kScale127 = 0x42fe0000, kScale255 = 0x437f0000, kScale32767 = 0x46fffe00,
                   kScale65535 = 0x477fff00;
// The floats nearest to 1/127, 1/255, 1/32767 and 1/65535.
constexpr uint32_t kInv127 = 0x3c010204, kInv255 = 0x3b808081, kInv32767 = 0x38000100,
                   kInv65535 = 0x37800080;

}  // namespace

void floatToSnorm8(int8_t* dst, const float* src, int32_t n) {
  encodeArray<Code8<true>>(dst, src, n,
                           [](VF x) { return scaleAndTruncate(clampTo(x, -1.0f), kScale127); });
}

void snorm8ToFloat(float* dst, const int8_t* src, int32_t n) {
  decodeArray<Code8<true>>(dst, src, n, [](VI k) { return scaleCodes(k, kInv127); });
}

void floatToUnorm8(uint8_t* dst, const float* src, int32_t n) {
  encodeArray<Code8<false>>(dst, src, n,
                            [](VF x) { return scaleAndTruncate(clampTo(x, 0.0f), kScale255); });
}

void unorm8ToFloat(float* dst, const uint8_t* src, int32_t n) {
  decodeArray<Code8<false>>(dst, src, n, [](VI k) { return scaleCodes(k, kInv255); });
}

void floatToUnorm8Biased(uint8_t* dst, const float* src, int32_t n) {
  encodeArray<Code8<false>>(dst, src, n, [](VF x) {
    return scaleAndTruncate(toUnitRange(clampTo(x, -1.0f)), kScale255);
  });
}

void unorm8BiasedToFloat(float* dst, const uint8_t* src, int32_t n) {
  decodeArray<Code8<false>>(dst, src, n,
                            [](VI k) { return fromUnitRange(scaleCodes(k, kInv255)); });
}

void floatToSnorm16(int16_t* dst, const float* src, int32_t n) {
  encodeArray<Code16<true>>(dst, src, n,
                            [](VF x) { return scaleAndTruncate(clampTo(x, -1.0f), kScale32767); });
}

void snorm16ToFloat(float* dst, const int16_t* src, int32_t n) {
  decodeArray<Code16<true>>(dst, src, n, [](VI k) { return scaleCodes(k, kInv32767); });
}

void floatToUnorm16(uint16_t* dst, const float* src, int32_t n) {
  encodeArray<Code16<false>>(dst, src, n,
                             [](VF x) { return scaleAndTruncate(clampTo(x, 0.0f), kScale65535); });
}

void unorm16ToFloat(float* dst, const uint16_t* src, int32_t n) {
  decodeArray<Code16<false>>(dst, src, n, [](VI k) { return scaleCodes(k, kInv65535); });
}

}  // namespace ku::simd::KU_ISA
