// Dispatch entries: baseline code, one per kernel.
#include "ku/simd/impl.h"
#include "ku/simd/isa.h"
#include "ku/simd/kernels.h"

namespace ku::simd {

// The body is the macro alone, so for this and nearEqual it must yield the return value. The
// uint64_t result cannot wrap: at most 2^31 - 1 words, each below 2^32, sum to less than 2^63.
uint64_t sumU32(const uint32_t* words, int32_t count) { KU_DISPATCH(sumU32, words, count); }

// --- near-equality, bounds, negate-x, scale, normalise, interpolation ---

bool nearEqual(const float* a, const float* b, int32_t n, float eps) {
  KU_DISPATCH(nearEqual, a, b, n, eps);
}

// The bounds come back through the two out-pointers rather than as a return value, and the float2,
// float3 and float4 versions below follow the same pattern.
void minMaxI32(const int32_t* values, int32_t count, int32_t* minOut, int32_t* maxOut) {
  KU_DISPATCH(minMaxI32, values, count, minOut, maxOut);
}
void minMaxF32(const float* values, int32_t count, float* minOut, float* maxOut) {
  KU_DISPATCH(minMaxF32, values, count, minOut, maxOut);
}
void minMaxFloat2(const ku::float2* values, int32_t count, ku::float2* minOut, ku::float2* maxOut) {
  KU_DISPATCH(minMaxFloat2, values, count, minOut, maxOut);
}
void minMaxFloat3(const ku::float3* values, int32_t count, ku::float3* minOut, ku::float3* maxOut) {
  KU_DISPATCH(minMaxFloat3, values, count, minOut, maxOut);
}
void minMaxFloat4(const ku::float4* values, int32_t count, ku::float4* minOut, ku::float4* maxOut) {
  KU_DISPATCH(minMaxFloat4, values, count, minOut, maxOut);
}

// These work in place on v; there is no separate destination pointer.
void invertXFloat3(ku::float3* v, int32_t n) { KU_DISPATCH(invertXFloat3, v, n); }
void invertXFloat4(ku::float4* v, int32_t n) { KU_DISPATCH(invertXFloat4, v, n); }
// The factor comes before the count here, while lerp takes t last. Since int32_t and float convert
// implicitly, swapped arguments still compile.
void scale(float* v, float s, int32_t n) { KU_DISPATCH(scale, v, s, n); }

void normalize(ku::float3* v, int32_t n) { KU_DISPATCH(normalize, v, n); }
void lerp(float* dst, const float* a, const float* b, int32_t n, float t) {
  KU_DISPATCH(lerp, dst, a, b, n, t);
}
void lerpNormalizeFloat3(ku::float3* dst, const ku::float3* a, const ku::float3* b, int32_t n,
                         float t) {
  KU_DISPATCH(lerpNormalizeFloat3, dst, a, b, n, t);
}
void lerpNormalizeFloat4(ku::float4* dst, const ku::float4* a, const ku::float4* b, int32_t n,
                         float t) {
  KU_DISPATCH(lerpNormalizeFloat4, dst, a, b, n, t);
}

// --- half and normalised-integer conversions ---
void floatToHalf(uint16_t* dst, const float* src, int32_t n) {
  // Halves travel as raw uint16_t bits, the same type as unorm16 codes, so the pointer type does
  // not tell a half buffer from a unorm16 one.
  KU_DISPATCH(floatToHalf, dst, src, n);
}
void halfToFloat(float* dst, const uint16_t* src, int32_t n) {
  KU_DISPATCH(halfToFloat, dst, src, n);
}
void floatToSnorm8(int8_t* dst, const float* src, int32_t n) {
  KU_DISPATCH(floatToSnorm8, dst, src, n);
}
void floatToUnorm8(uint8_t* dst, const float* src, int32_t n) {
  KU_DISPATCH(floatToUnorm8, dst, src, n);
}
void floatToUnorm8Biased(uint8_t* dst, const float* src, int32_t n) {
  KU_DISPATCH(floatToUnorm8Biased, dst, src, n);
}
void floatToSnorm16(int16_t* dst, const float* src, int32_t n) {
  KU_DISPATCH(floatToSnorm16, dst, src, n);
}
void floatToUnorm16(uint16_t* dst, const float* src, int32_t n) {
  KU_DISPATCH(floatToUnorm16, dst, src, n);
}
void snorm8ToFloat(float* dst, const int8_t* src, int32_t n) {
  KU_DISPATCH(snorm8ToFloat, dst, src, n);
}
void unorm8ToFloat(float* dst, const uint8_t* src, int32_t n) {
  KU_DISPATCH(unorm8ToFloat, dst, src, n);
}
void unorm8BiasedToFloat(float* dst, const uint8_t* src, int32_t n) {
  KU_DISPATCH(unorm8BiasedToFloat, dst, src, n);
}
void snorm16ToFloat(float* dst, const int16_t* src, int32_t n) {
  KU_DISPATCH(snorm16ToFloat, dst, src, n);
}
void unorm16ToFloat(float* dst, const uint16_t* src, int32_t n) {
  KU_DISPATCH(unorm16ToFloat, dst, src, n);
}
void floatToSnorm32(int32_t* dst, const float* src, int32_t n) {
  KU_DISPATCH(floatToSnorm32, dst, src, n);
}
// The 24-bit codes go through a byte pointer, unlike the int32_t pointer of floatToSnorm32.
void floatToSnorm24(uint8_t* dst, const float* src, int32_t n) {
  KU_DISPATCH(floatToSnorm24, dst, src, n);
}
void snorm32ToFloat(float* dst, const int32_t* src, int32_t n) {
  KU_DISPATCH(snorm32ToFloat, dst, src, n);
}
// The source is again bytes, so its size is reckoned in uint8_t elements, not in the n values it
// holds.
void snorm24ToFloat(float* dst, const uint8_t* src, int32_t n) {
  KU_DISPATCH(snorm24ToFloat, dst, src, n);
}

// --- matrix transforms, vertex normals and tangents ---

void mulVectors(const float4x4* m, const float3* src, float3* dst, int32_t n) {
  // The transforms take the source before the destination, the reverse of the conversions above,
  // which take dst first. Both pointers have type float3, so swapping them compiles.
  KU_DISPATCH(mulVectors, m, src, dst, n);
}
void mulPoints(const float4x4* m, const float3* src, float3* dst, int32_t n) {
  KU_DISPATCH(mulPoints, m, src, dst, n);
}
// numTriangles and numPoints are adjacent int32_t arguments, so swapping them also compiles.
void generateNormals(float3* dst, const float3* points, const int32_t* indices,
                     int32_t numTriangles, int32_t numPoints) {
  KU_DISPATCH(generateNormals, dst, points, indices, numTriangles, numPoints);
}
// The tangents come out as float4 while the normals are read as float3. The counts again sit side
// by side as int32_t.
void generateTangents(float4* dst, const float3* points, const float2* uvs, const float3* normals,
                      const int32_t* indices, int32_t numTriangles, int32_t numPoints) {
  KU_DISPATCH(generateTangents, dst, points, uvs, normals, indices, numTriangles, numPoints);
}

}  // namespace ku::simd
