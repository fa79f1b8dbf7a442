// Dispatch entries: baseline code, one per kernel.
#include "ku/simd/impl.h"
#include "ku/simd/isa.h"
#include "ku/simd/kernels.h"

namespace ku::simd {

uint64_t sumU32(const uint32_t* words, int32_t count) { KU_DISPATCH(sumU32, words, count); }

// --- near-equality, bounds, negate-x, scale, normalise, interpolation ---


// --- half and normalised-integer conversions ---


// --- matrix transforms, vertex normals and tangents ---

void mulVectors(const float4x4* m, const float3* src, float3* dst, int32_t n) {
  KU_DISPATCH(mulVectors, m, src, dst, n);
}
void mulPoints(const float4x4* m, const float3* src, float3* dst, int32_t n) {
  KU_DISPATCH(mulPoints, m, src, dst, n);
}
void generateNormals(float3* dst, const float3* points, const int32_t* indices, int32_t numTriangles,
                     int32_t numPoints) {
  KU_DISPATCH(generateNormals, dst, points, indices, numTriangles, numPoints);
}
void generateTangents(float4* dst, const float3* points, const float2* uvs, const float3* normals,
                      const int32_t* indices, int32_t numTriangles, int32_t numPoints) {
  KU_DISPATCH(generateTangents, dst, points, uvs, normals, indices, numTriangles, numPoints);
}


}  // namespace ku::simd
