// Vertex tangent generation: texture-space tangents and bitangents of every triangle, weighted
// by texture area and corner angle and summed per point in triangle order; then per point a
// Gram-Schmidt step against the normal, a handedness sign from the bitangent sum, and a frame
// from the normal alone where the sums are too short.
#include "ku/simd/target.h"
#include "ku/simd/geometry_lanes.h"
#include "ku/sum_planes.h"

namespace {

static constexpr float kuBits(uint32_t bits) { return __builtin_bit_cast(float, bits); }

// Triangle results as planes of kLanes floats.
enum KuTriangleOut { kTw = 0, kBw = 3, kTheta = 6, kTriangleOut = 9 };

// unit(v) = v * rsq(v . v); no guard, a zero vector gives NaN.
template <class V>
static inline void kuUnit(V* v) {
  const V g = kuRsq(kuDot(v[0], v[1], v[2], v[0], v[1], v[2]));
  for (int k = 0; k < 3; ++k) v[k] = kuMul(v[k], g);
}

// Arc cosine from a polynomial in |x| and sqrt(1 - |x|): acos(1) = 0, acos(0) = c0
// and acos(-1) = 2 c0 exactly; |x| > 1 gives the quiet NaN 0xFFC00000.
template <class V>
static inline V kuAcos(V x) {
  static constexpr uint32_t kCoefficients[11] = {0x3FC90FDB, 0xBE5BC16B, 0x3DB682DB, 0xBD52C8B4,
                                                 0x3D18A7C6, 0xBD12F96E, 0x3D29F48B, 0xBD2E1C9B,
                                                 0x3CF9E006, 0xBC534FB9, 0x3B1C9545};
  const V c0 = kuSplat<V>(kuBits(kCoefficients[0]));
  const V zero = kuSplat<V>(0.0f);
  const V a = kuAbs(x);
  V p = kuSplat<V>(kuBits(kCoefficients[10]));
  for (int i = 9; i >= 0; --i) p = kuMulAdd(p, a, kuSplat<V>(kuBits(kCoefficients[i])));
  const V s = kuSqrt(kuSub(kuSplat<V>(1.0f), a));
  V h = kuMax(zero, kuRemove(c0, s, p));  // arc sine of a; a NaN stays NaN
  h = kuSelect(kuLt(x, zero), kuXor(h, kuSplat<V>(-0.0f)), h);
  return kuSelect(kuGt(a, kuSplat<V>(1.0f)), kuSplat<V>(kuBits(0xFFC00000u)), kuSub(c0, h));
}

// Angle at corner `at` between the edges to `to1` and `to2`. The rounded cosine of a thin
// corner can exceed 1 in magnitude, so it is clamped (a NaN stays NaN); a NaN angle, from a
// zero-length edge, weighs zero instead of poisoning every sum it reaches.
template <class V>
static inline V kuCornerAngle(const V* at, const V* to1, const V* to2) {
  V a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = kuSub(to1[k], at[k]);
    b[k] = kuSub(to2[k], at[k]);
  }
  kuUnit(a);
  kuUnit(b);
  V cosine = kuDot(a[0], a[1], a[2], b[0], b[1], b[2]);
  cosine = kuMin(kuSplat<V>(1.0f), kuMax(kuSplat<V>(-1.0f), cosine));
  const V theta = kuAcos(cosine);
  return kuSelect(kuOrdered(theta), theta, kuSplat<V>(0.0f));
}

// Weighted tangent and bitangent and the three corner angles of the triangles in the lanes of
// V (gathered through index where valid), into output planes out[i * stride].
template <class V>
static inline void kuTriangleLanes(const ku::float3* points, const ku::float2* uvs, int32_t count,
                                   const int32_t (*index)[3], const bool* valid, float* out,
                                   int stride) {
  V p[3][3], uv[3][2];
  for (int c = 0; c < 3; ++c) {
    kuGatherPoints(points, count, index, valid, c, p[c]);
    kuGatherUvs(uvs, index, valid, c, uv[c]);
  }
  const V du1 = kuSub(uv[1][0], uv[0][0]), dv1 = kuSub(uv[1][1], uv[0][1]);
  const V du2 = kuSub(uv[2][0], uv[0][0]), dv2 = kuSub(uv[2][1], uv[0][1]);
  V e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = kuSub(p[1][k], p[0][k]);
    e2[k] = kuSub(p[2][k], p[0][k]);
  }
  const V d = kuDiffOfProducts(du1, dv2, dv1, du2);
  const V area = kuAbs(d);
  const auto used = kuGt(area, kuSplat<V>(kuBits(0x322BCC77u)));  // |d| > 1e-8; NaN fails
  const V r = kuRcp(d);
  const V du1r = kuMul(du1, r), dv1r = kuMul(dv1, r), du2r = kuMul(du2, r), dv2r = kuMul(dv2, r);
  V t[3], b[3];
  for (int k = 0; k < 3; ++k) {
    t[k] = kuDiffOfProducts(e1[k], dv2r, e2[k], dv1r);
    b[k] = kuDiffOfProducts(e2[k], du1r, e1[k], du2r);
  }
  kuUnit(t);
  kuUnit(b);
  const V zero = kuSplat<V>(0.0f);
  for (int k = 0; k < 3; ++k) {
    kuStore(out + (kTw + k) * stride, kuSelect(used, kuMul(t[k], area), zero));
    kuStore(out + (kBw + k) * stride, kuSelect(used, kuMul(b[k], area), zero));
  }
  kuStore(out + (kTheta + 0) * stride, kuCornerAngle(p[0], p[1], p[2]));
  kuStore(out + (kTheta + 1) * stride, kuCornerAngle(p[1], p[2], p[0]));
  kuStore(out + (kTheta + 2) * stride, kuCornerAngle(p[2], p[0], p[1]));
}

// sum + weight * angle: a rounded product, then the addition; the fused build (AVX-512) fuses
// the two for its single triangles.
template <bool kSingle>
static inline float kuAccumulate(float sum, float weight, float angle) {
#if defined(KU_GEOMETRY_FUSED)
  if (kSingle)
    return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(weight), _mm_set_ss(angle), _mm_set_ss(sum)));
#endif
  return sum + weight * angle;
}

// Tangent frame of the points in the lanes of V: sums from plane[0..5] (Tx Ty Tz Bx By Bz),
// normals n; results tn (3) and w.
template <class V>
static inline void kuPointLanes(const float* const* plane, const V* n, V* tn, V* w) {
  const V zero = kuSplat<V>(0.0f), one = kuSplat<V>(1.0f);
  const V threshold = kuSplat<V>(kuBits(0x358637BDu));  // 1e-6
  V T[3], B[3];
  for (int k = 0; k < 3; ++k) {
    T[k] = kuLoadAt<V>(plane[k]);
    B[k] = kuLoadAt<V>(plane[3 + k]);
  }
  // Tangent: T - n (T . n), normalised.
  const V tDotN = kuDot(T[0], T[1], T[2], n[0], n[1], n[2]);
  V t[3];
  for (int k = 0; k < 3; ++k) t[k] = kuRemove(T[k], n[k], tDotN);
  const V l = kuSqrt(kuDot(t[0], t[1], t[2], t[0], t[1], t[2]));
  auto fallback = kuLe(l, threshold);  // a NaN length takes no fallback
  const V rl = kuRcp(l);
  for (int k = 0; k < 3; ++k) tn[k] = kuMul(t[k], rl);
  // Bitangent: B without its normal part, minus tn ((B . tn) l), normalised.
  const V bDotN = kuDot(B[0], B[1], B[2], n[0], n[1], n[2]);
  const V bAlongT = kuMul(kuDot(B[0], B[1], B[2], tn[0], tn[1], tn[2]), l);
  V b[3];
  for (int k = 0; k < 3; ++k) b[k] = kuRemove(kuRemove(B[k], n[k], bDotN), tn[k], bAlongT);
  const V m = kuSqrt(kuDot(b[0], b[1], b[2], b[0], b[1], b[2]));
  fallback = kuOr(fallback, kuLe(m, threshold));
  const V rm = kuRcp(m);
  V bn[3];
  for (int k = 0; k < 3; ++k) bn[k] = kuMul(b[k], rm);

  // Frame from the normal alone: the axis of its smallest component (ties to x, then y).
  const V ax = kuAbs(n[0]), ay = kuAbs(n[1]), az = kuAbs(n[2]);
  const auto chooseX = kuAnd(kuLe(ax, ay), kuLe(ax, az));
  const auto chooseY = kuAndNot(chooseX, kuAnd(kuLe(ay, ax), kuLe(ay, az)));
  const auto chooseXY = kuOr(chooseX, chooseY);
  const V a1[3] = {kuSelect(chooseX, one, zero), kuSelect(chooseY, one, zero),
                   kuSelect(chooseXY, zero, one)};
  const V a2x = kuSelect(
      chooseX, zero,
      kuSelect(chooseY, kuSelect(kuLe(ax, az), one, zero), kuSelect(kuLe(ax, ay), one, zero)));
  const V a2[3] = {a2x, kuSelect(chooseXY, one, zero), one};
  const V nDotA1 = kuDot(n[0], n[1], n[2], a1[0], a1[1], a1[2]);
  V ft[3];
  for (int k = 0; k < 3; ++k) ft[k] = kuRemove(a1[k], n[k], nDotA1);
  kuUnit(ft);
  const V g = kuRsq(kuDot(ft[0], ft[1], ft[2], ft[0], ft[1], ft[2]));
  const V nDotA2 = kuDot(n[0], n[1], n[2], a2[0], a2[1], a2[2]);
  const V a2DotT = kuDot(a2[0], a2[1], a2[2], ft[0], ft[1], ft[2]);
  V fb[3];
  for (int k = 0; k < 3; ++k)
    fb[k] = kuRemove(kuRemove(a2[k], n[k], nDotA2), kuMul(ft[k], g), a2DotT);
  kuUnit(fb);
  for (int k = 0; k < 3; ++k) {
    tn[k] = kuSelect(fallback, ft[k], tn[k]);
    bn[k] = kuSelect(fallback, fb[k], bn[k]);
  }

  // Handedness: the side of (n x tn) on which the bitangent lies; zero or NaN gives -1.
  const V crx = kuDiffOfProducts(n[1], tn[2], n[2], tn[1]);
  const V cry = kuDiffOfProducts(n[2], tn[0], n[0], tn[2]);
  const V crz = kuDiffOfProducts(n[0], tn[1], n[1], tn[0]);
  *w = kuSelect(kuGt(kuDot(crx, cry, crz, bn[0], bn[1], bn[2]), zero), one, kuSplat<V>(-1.0f));
}

// Triangles first .. first + lanes - 1: gather, weigh, and add to the sums in triangle order.
// kSingle: the remainder after the whole blocks, in groups of four lanes.
template <bool kSingle>
static inline void kuTriangles(float* const* plane, const ku::float3* points, const ku::float2* uvs,
                               const int32_t* indices, int64_t first, int lanes, uint32_t limit) {
  alignas(64) float out[kTriangleOut][kLanes];
  int32_t index[kLanes][3];
  bool valid[kLanes];
  for (int l = 0; l < kLanes; ++l)
    valid[l] = l < lanes && kuReadTriangle(indices, first + l, limit, index[l]);
  if (kSingle) {
    for (int g = 0; g < lanes; g += 4)
      kuTriangleLanes<__m128>(points, uvs, int32_t(limit), index + g, valid + g, &out[0][g],
                              kLanes);
  } else {
    kuTriangleLanes<KuBlock>(points, uvs, int32_t(limit), index, valid, &out[0][0], kLanes);
  }
  for (int l = 0; l < lanes; ++l) {
    if (!valid[l]) continue;
    for (int c = 0; c < 3; ++c) {
      const int32_t k = index[l][c];
      const float angle = out[kTheta + c][l];
      for (int j = 0; j < 6; ++j)
        plane[j][k] = kuAccumulate<kSingle>(plane[j][k], out[kTw + j][l], angle);
    }
  }
}

}  // namespace

namespace ku::simd::KU_ISA {

void generateTangents(float4* dst, const float3* points, const float2* uvs, const float3* normals,
                      const int32_t* indices, int32_t numTriangles, int32_t numPoints) {
  if (numPoints <= 0) return;  // every index would be out of range, and nothing is written
  const int64_t planeLength = (int64_t(numPoints) + kLanes - 1) & ~int64_t(kLanes - 1);
  float* const sums = ku::detail::allocateSumPlanes(6, size_t(planeLength), sizeof(KuBlock));
  float* plane[6];
  for (int j = 0; j < 6; ++j) plane[j] = sums + j * planeLength;

  // Triangle phase: whole blocks, then the rest (single triangles' arithmetic).
  const uint32_t limit = uint32_t(numPoints);
  const int64_t triangles = numTriangles > 0 ? numTriangles : 0;
  const int64_t blockedTriangles = triangles & ~int64_t(kLanes - 1);
  for (int64_t first = 0; first < blockedTriangles; first += kLanes)
    kuTriangles<false>(plane, points, uvs, indices, first, kLanes, limit);
  if (blockedTriangles < triangles)
    kuTriangles<true>(plane, points, uvs, indices, blockedTriangles,
                      int(triangles - blockedTriangles), limit);

  // Point phase: whole blocks as vectors, then the rest in groups of four lanes.
  float* out = &dst->x;
  const int64_t blocked = int64_t(numPoints) & ~int64_t(kLanes - 1);
  for (int64_t k = 0; k < blocked; k += kLanes) {
    const float* at[6];
    for (int j = 0; j < 6; ++j) at[j] = plane[j] + k;
    KuBlock n[3], tn[3], w;
    kuLoadFloat3(&normals[k].x, &n[0], &n[1], &n[2]);
    kuPointLanes(at, n, tn, &w);
    kuStoreFloat4(out + 4 * k, tn[0], tn[1], tn[2], w);
  }
  for (int64_t k = blocked; k < numPoints; k += 4) {
    const int lanes = int(numPoints - k < 4 ? numPoints - k : 4);
    alignas(16) float nIn[3][4] = {}, result[4][4];
    for (int l = 0; l < lanes; ++l) {
      nIn[0][l] = normals[k + l].x;
      nIn[1][l] = normals[k + l].y;
      nIn[2][l] = normals[k + l].z;
    }
    const float* at[6];
    for (int j = 0; j < 6; ++j) at[j] = plane[j] + k;  // inside the planes: they are rounded up
    const __m128 n[3] = {_mm_load_ps(nIn[0]), _mm_load_ps(nIn[1]), _mm_load_ps(nIn[2])};
    __m128 tn[3], w;
    kuPointLanes(at, n, tn, &w);
    _mm_store_ps(result[0], tn[0]);
    _mm_store_ps(result[1], tn[1]);
    _mm_store_ps(result[2], tn[2]);
    _mm_store_ps(result[3], w);
    for (int l = 0; l < lanes; ++l)
      dst[k + l] = float4{result[0][l], result[1][l], result[2][l], result[3][l]};
  }
  ku::detail::releaseSumPlanes(sums);
}

}  // namespace ku::simd::KU_ISA
