// Plain C++ versions of the geometry kernels, the peers of the benchmarks.
#pragma once

#include <cstdint>

#include "ku/types.h"

namespace plain {

// Row vectors times the matrix, with (points) or without (vectors) row 3.
void mulPoints(const ku::float4x4& m, const ku::float3* src, ku::float3* dst, int32_t n);
void mulVectors(const ku::float4x4& m, const ku::float3* src, ku::float3* dst, int32_t n);

// Area-weighted normals in one pass over the triangles, summed straight into dst, then each
// divided by its length.
void generateNormals(ku::float3* dst, const ku::float3* points, const int32_t* indices,
                     int32_t numTriangles, int32_t numPoints);

}  // namespace plain
