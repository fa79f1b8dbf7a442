/*
 * Scalar reference loops for the geometry benchmarks. They multiply float3 rows by a 4x4 matrix
 * and build area-weighted vertex normals. Every call writes only dst and keeps no state between
 * calls.
 */
#include "plain_geometry.h"

#include <cmath>

namespace plain {

void mulPoints(const ku::float4x4& m, const ku::float3* src, ku::float3* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const ku::float3 v = src[i];
    // Output column j is the dot product of (x, y, z) with column j, plus m[3][j]. The input's w
    // is taken as 1 and no divide by w is done.
    dst[i] = {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
              v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
              v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]};
  }
}

void mulVectors(const ku::float4x4& m, const ku::float3* src, ku::float3* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const ku::float3 v = src[i];
    dst[i] = {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
              v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
              v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
  }
}

void generateNormals(ku::float3* dst, const ku::float3* points, const int32_t* indices,
                     int32_t numTriangles, int32_t numPoints) {
  // dst must start at zero because each triangle adds its normal into it.
  for (int32_t k = 0; k < numPoints; ++k) dst[k] = {0, 0, 0};
  for (int32_t t = 0; t < numTriangles; ++t) {
    const int32_t* tri = indices + 3 * t;
    const ku::float3 &p0 = points[tri[0]], &p1 = points[tri[1]], &p2 = points[tri[2]];
    const float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
    const float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
    // The cross product e1 x e2 has a length of twice the triangle's area, so larger triangles
    // weigh more in each vertex sum.
    const float nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
    for (int c = 0; c < 3; ++c) {
      ku::float3& s = dst[tri[c]];
      s.x += nx;
      s.y += ny;
      s.z += nz;
    }
  }
  for (int32_t k = 0; k < numPoints; ++k) {
    ku::float3& s = dst[k];
    const float inv = 1.0f / std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    s = {s.x * inv, s.y * inv, s.z * inv};
  }
}

}  // namespace plain
