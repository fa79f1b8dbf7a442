// Vertex normal generation: area-weighted face vectors summed per point in triangle order,
// then made unit length.
#include "ku/simd/target.h"
#include "ku/simd/geometry_lanes.h"
#include "ku/simd/unit_length.h"
#include "ku/sum_planes.h"

namespace {

#if defined(KU_TARGET_AVX512)
static inline void kuUnitLengthBlock(__m512* x, __m512* y, __m512* z) { kuUnitLength512(x, y, z); }
#elif defined(KU_TARGET_AVX)
static inline void kuUnitLengthBlock(__m256* x, __m256* y, __m256* z) { kuUnitLength256(x, y, z); }
#else
static inline void kuUnitLengthBlock(__m128* x, __m128* y, __m128* z) { kuUnitLength128(x, y, z); }
#endif

// Face vectors (p1 - p0) x (p2 - p0) of one block of triangles, from their corner positions
// p[corner][component], into planes n[0..2].
static inline void kuFaceVectors(const KuBlock (*p)[3], float (*n)[kLanes]) {
  KuBlock e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = kuSub(p[1][k], p[0][k]);
    e2[k] = kuSub(p[2][k], p[0][k]);
  }
  kuStore(n[0], kuDiffOfProducts(e1[1], e2[2], e1[2], e2[1]));
  kuStore(n[1], kuDiffOfProducts(e1[2], e2[0], e1[0], e2[2]));
  kuStore(n[2], kuDiffOfProducts(e1[0], e2[1], e1[1], e2[0]));
}

}  // namespace

namespace ku::simd::KU_ISA {

void generateNormals(float3* dst, const float3* points, const int32_t* indices,
                     int32_t numTriangles, int32_t numPoints) {
  if (numPoints <= 0) return;  // every index would be out of range, and nothing is written
  const int64_t planeLength = (int64_t(numPoints) + kLanes - 1) & ~int64_t(kLanes - 1);
  float* const sums = ku::detail::allocateSumPlanes(3, size_t(planeLength), sizeof(KuBlock));
  float* const plane[3] = {sums, sums + planeLength, sums + 2 * planeLength};

  // Triangle phase. A block's face vectors are computed together; its contributions are then
  // added one triangle after another, so every sum grows in triangle order. The last, partial
  // block has the same arithmetic per lane as single triangles would.
  const uint32_t limit = uint32_t(numPoints);
  for (int64_t first = 0; first < numTriangles; first += kLanes) {
    const int lanes = int(numTriangles - first < kLanes ? numTriangles - first : kLanes);
    alignas(64) float face[3][kLanes];
    int32_t index[kLanes][3];
    bool valid[kLanes];
    for (int l = 0; l < kLanes; ++l)
      valid[l] = l < lanes && kuReadTriangle(indices, first + l, limit, index[l]);
    KuBlock corner[3][3];
    for (int c = 0; c < 3; ++c) kuGatherPoints(points, numPoints, index, valid, c, corner[c]);
    kuFaceVectors(corner, face);
    for (int l = 0; l < lanes; ++l) {
      if (!valid[l]) continue;
      for (int c = 0; c < 3; ++c) {
        const int32_t k = index[l][c];
        plane[0][k] += face[0][l];
        plane[1][k] += face[1][l];
        plane[2][k] += face[2][l];
      }
    }
  }

  // Point phase: whole blocks of sums as vectors, the rest one point at a time.
  float* out = &dst->x;
  const int64_t blocked = int64_t(numPoints) & ~int64_t(kLanes - 1);
  for (int64_t k = 0; k < blocked; k += kLanes) {
    KuBlock x = kuLoadAt<KuBlock>(plane[0] + k), y = kuLoadAt<KuBlock>(plane[1] + k),
            z = kuLoadAt<KuBlock>(plane[2] + k);
    kuUnitLengthBlock(&x, &y, &z);
    kuStoreFloat3(out + 3 * k, x, y, z);
  }
  for (int64_t k = blocked; k < numPoints; ++k) {
    float x = plane[0][k], y = plane[1][k], z = plane[2][k];
    kuUnitLengthSingle(&x, &y, &z);
    out[3 * k] = x;
    out[3 * k + 1] = y;
    out[3 * k + 2] = z;
  }
  ku::detail::releaseSumPlanes(sums);
}

}  // namespace ku::simd::KU_ISA
