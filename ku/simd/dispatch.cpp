// Dispatch entries: baseline code, one per kernel.
#include "ku/simd/impl.h"
#include "ku/simd/isa.h"
#include "ku/simd/kernels.h"

namespace ku::simd {

uint64_t sumU32(const uint32_t* words, int32_t count) { KU_DISPATCH(sumU32, words, count); }

// --- near-equality, bounds, negate-x, scale, normalise, interpolation ---


// --- half and normalised-integer conversions ---
void floatToHalf(uint16_t* dst, const float* src, int32_t n) { KU_DISPATCH(floatToHalf, dst, src, n); }
void halfToFloat(float* dst, const uint16_t* src, int32_t n) { KU_DISPATCH(halfToFloat, dst, src, n); }
void floatToSnorm8(int8_t* dst, const float* src, int32_t n) { KU_DISPATCH(floatToSnorm8, dst, src, n); }
void floatToUnorm8(uint8_t* dst, const float* src, int32_t n) { KU_DISPATCH(floatToUnorm8, dst, src, n); }
void floatToUnorm8Biased(uint8_t* dst, const float* src, int32_t n) { KU_DISPATCH(floatToUnorm8Biased, dst, src, n); }
void floatToSnorm16(int16_t* dst, const float* src, int32_t n) { KU_DISPATCH(floatToSnorm16, dst, src, n); }
void floatToUnorm16(uint16_t* dst, const float* src, int32_t n) { KU_DISPATCH(floatToUnorm16, dst, src, n); }
void snorm8ToFloat(float* dst, const int8_t* src, int32_t n) { KU_DISPATCH(snorm8ToFloat, dst, src, n); }
void unorm8ToFloat(float* dst, const uint8_t* src, int32_t n) { KU_DISPATCH(unorm8ToFloat, dst, src, n); }
void unorm8BiasedToFloat(float* dst, const uint8_t* src, int32_t n) { KU_DISPATCH(unorm8BiasedToFloat, dst, src, n); }
void snorm16ToFloat(float* dst, const int16_t* src, int32_t n) { KU_DISPATCH(snorm16ToFloat, dst, src, n); }
void unorm16ToFloat(float* dst, const uint16_t* src, int32_t n) { KU_DISPATCH(unorm16ToFloat, dst, src, n); }
void floatToSnorm32(int32_t* dst, const float* src, int32_t n) { KU_DISPATCH(floatToSnorm32, dst, src, n); }
void floatToSnorm24(uint8_t* dst, const float* src, int32_t n) { KU_DISPATCH(floatToSnorm24, dst, src, n); }
void snorm32ToFloat(float* dst, const int32_t* src, int32_t n) { KU_DISPATCH(snorm32ToFloat, dst, src, n); }
void snorm24ToFloat(float* dst, const uint8_t* src, int32_t n) { KU_DISPATCH(snorm24ToFloat, dst, src, n); }


// --- matrix transforms, vertex normals and tangents ---


}  // namespace ku::simd
