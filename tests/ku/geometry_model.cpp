/*
 * Scalar reference arithmetic for the geometry kernels. Arith performs each step either rounded or
 * as std::fma, and refines processor reciprocal and reciprocal-square-root estimates with one
 * Newton step. The models decide per element whether it lies in a whole block of isa.lanes,
 * because blocks and trailing singles round differently. modelNormals sums face cross products per
 * point and then normalizes. modelTangents weights per-triangle directions by corner angle,
 * orthonormalizes them against the given normals, and falls back to fixed axes when they vanish.
 */
#include "geometry_model.h"

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace kutest {

GeometryIsa geometryIsa(Isa isa) {
  // Only AVX-512 fuses and uses 14-bit estimates in its blocks; fusedUnitLength follows fused.
  switch (isa) {
    case Isa::sse41: return {4, false, false};
    case Isa::avx: return {8, false, false};
    case Isa::avx512: return {16, true, true};
  }
  return {4, false, false};
}

// Fused steps at 8 lanes with 12-bit estimates, but the normals' unit-length step stays rounded.
GeometryIsa fusedAtAvxWidth() { return {8, true, false, false}; }

float rcpEstimate12(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
float rsqrtEstimate12(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }

float Arith::dot(float ax, float ay, float az, float bx, float by, float bz) const {
  // In the fused form ay*by is rounded first, then ax*bx and az*bz are each added with one
  // rounding; the rounded form adds the x and y products first.
  if (fused) return std::fma(az, bz, std::fma(ax, bx, ay * by));
  return (ax * bx + ay * by) + az * bz;
}
float Arith::remove(float x, float y, float z) const {
  return fused ? std::fma(-y, z, x) : x - y * z;
}
float Arith::diffOfProducts(float f, float g, float h, float k) const {
  return fused ? std::fma(f, g, -(h * k)) : f * g - h * k;
}
float Arith::mulAdd(float a, float b, float c) const {
  return fused ? std::fma(a, b, c) : a * b + c;
}
float Arith::rcp(float d) const {
  const float r = estimate14 ? rcpEstimate14(d) : rcpEstimate12(d);
  // One Newton step, r*(2-d*r); the fused form rounds d*r only together with the subtraction.
  return fused ? r * std::fma(-d, r, 2.0f) : r * (2.0f - d * r);
}
float Arith::rsq(float s) const {
  const float q = estimate14 ? rsqrtEstimate14(s) : rsqrtEstimate12(s);
  const float sq = s * q;
  // Newton step for 1/sqrt(s), q*(3-s*q*q)/2, with s*q rounded before the fused multiply-subtract.
  const float t = fused ? std::fma(-sq, q, 3.0f) : 3.0f - sq * q;
  return (t * q) * 0.5f;
}

bool sameFloat(float a, float b) {
  // NaNs match whatever their payloads; otherwise the bits must match, so +0 and -0 differ.
  return (std::isnan(a) && std::isnan(b)) ||
         std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool nearUlps(float got, float want, int ulps) {
  const float a = std::fabs(want);
  // One ulp is the gap from |want| to the next float up; for want 0 that gap is the smallest
  // subnormal.
  return std::fabs(got - want) <= float(ulps) * (std::nextafter(a, 2 * a + 1) - a);
}

namespace {

struct V3 {
  float x, y, z;
};

V3 sub(const ku::float3& a, const ku::float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Arith& A, const V3& a, const V3& b) { return A.dot(a.x, a.y, a.z, b.x, b.y, b.z); }
V3 scaled(const V3& v, float f) { return {v.x * f, v.y * f, v.z * f}; }
V3 unit(const Arith& A, const V3& v) { return scaled(v, A.rsq(dot(A, v, v))); }
// v - n * s per component
V3 removed(const Arith& A, const V3& v, const V3& n, float s) {
  return {A.remove(v.x, n.x, s), A.remove(v.y, n.y, s), A.remove(v.z, n.z, s)};
}
V3 cross(const Arith& A, const V3& a, const V3& b) {
  return {A.diffOfProducts(a.y, b.z, a.z, b.y), A.diffOfProducts(a.z, b.x, a.x, b.z),
          A.diffOfProducts(a.x, b.y, a.y, b.x)};
}

// Rejects a triangle with any index negative or not below numPoints; the models skip such
// triangles entirely.
bool validTriangle(const int32_t* tri, size_t numPoints) {
  for (int c = 0; c < 3; ++c)
    if (tri[c] < 0 || size_t(tri[c]) >= numPoints) return false;
  return true;
}

Arith arith(const GeometryIsa& isa, bool inBlock) {
  // 14-bit estimates are used only by fused implementations that use them in blocks, and only for
  // an element inside a whole block.
  return {isa.fused, isa.fused && isa.blocks14 && inBlock};
}

float acosModel(const Arith& A, float x) {
  static const uint32_t c[11] = {0x3FC90FDB, 0xBE5BC16B, 0x3DB682DB, 0xBD52C8B4,
                                 0x3D18A7C6, 0xBD12F96E, 0x3D29F48B, 0xBD2E1C9B,
                                 0x3CF9E006, 0xBC534FB9, 0x3B1C9545};
  const float c0 = std::bit_cast<float>(c[0]);
  const float a = std::fabs(x);
  float p = std::bit_cast<float>(c[10]);
  // Horner evaluation in |x|, each step a mulAdd, so fused builds round once per step.
  for (int i = 9; i >= 0; --i) p = A.mulAdd(p, a, std::bit_cast<float>(c[i]));
  const float s = std::sqrt(1.0f - a);
  float h = A.remove(c0, s, p);
  // 0 > NaN is false, so a NaN h passes through unchanged.
  h = 0.0f > h ? 0.0f : h;  // the max select: NaN stays NaN
  if (x < 0) h = -h;
  if (a > 1) return std::bit_cast<float>(0xFFC00000u);
  return c0 - h;
}

float cornerCosine(const Arith& A, const ku::float3& at, const ku::float3& to1,
                   const ku::float3& to2) {
  return dot(A, unit(A, sub(to1, at)), unit(A, sub(to2, at)));
}

// Clamped cosine; a NaN angle weighs zero.
float cornerAngle(const Arith& A, const ku::float3& at, const ku::float3& to1,
                  const ku::float3& to2) {
  float c = cornerCosine(A, at, to1, to2);
  // A thin needle corner can round its cosine past 1; a NaN cosine fails both comparisons and
  // stays NaN.
  c = -1.0f > c ? -1.0f : c;
  c = 1.0f < c ? 1.0f : c;
  const float theta = acosModel(A, c);
  // A zero-length edge, as from a repeated corner, makes the cosine NaN, so that corner adds
  // nothing.
  return std::isnan(theta) ? 0.0f : theta;
}

}  // namespace

std::vector<ku::float3> modelTransform(const GeometryIsa& isa, const ku::float4x4& m,
                                       const std::vector<ku::float3>& src, bool points) {
  const Arith A = arith(isa, false);
  std::vector<ku::float3> out(src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    float r[3];
    for (int k = 0; k < 3; ++k) {
      // Component k is the dot of the point with column k of rows 0 to 2; row 3 is added
      // afterwards as a separate rounded add, never fused.
      r[k] = A.dot(src[i].x, src[i].y, src[i].z, m.m[0][k], m.m[1][k], m.m[2][k]);
      if (points) r[k] = r[k] + m.m[3][k];
    }
    out[i] = {r[0], r[1], r[2]};
  }
  return out;
}

std::vector<ku::float3> modelNormals(const GeometryIsa& isa, const std::vector<ku::float3>& points,
                                     const std::vector<int32_t>& indices) {
  const size_t np = points.size();
  std::vector<V3> sum(np, V3{0, 0, 0});
  const Arith F = arith(isa, false);
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const int32_t* tri = &indices[t];
    if (!validTriangle(tri, np)) continue;
    const ku::float3 &p0 = points[tri[0]], &p1 = points[tri[1]], &p2 = points[tri[2]];
    // The unnormalized face normal, so larger triangles weigh more; sums run in triangle order
    // with rounded adds.
    const V3 n = cross(F, sub(p1, p0), sub(p2, p0));
    for (int c = 0; c < 3; ++c) {
      V3& s = sum[tri[c]];
      s.x = s.x + n.x;
      s.y = s.y + n.y;
      s.z = s.z + n.z;
    }
  }
  std::vector<ku::float3> out(np);
  // Rounds np down to a multiple of lanes; e.g. 333 points at 16 lanes gives 320, so points 320 to
  // 332 use 12-bit estimates.
  const size_t blocked = np & ~size_t(isa.lanes - 1);
  for (size_t k = 0; k < np; ++k) {
    const Arith A{isa.fusedUnitLength, isa.fusedUnitLength && isa.blocks14 && k < blocked};
    const V3& s = sum[k];
    // Divides by the length through the refined reciprocal estimate, so results depend on the
    // processor's estimate bits.
    const float f = A.rcp(std::sqrt(dot(A, s, s)));
    out[k] = {s.x * f, s.y * f, s.z * f};
  }
  return out;
}

float modelCornerCosine(const GeometryIsa& isa, const ku::float3& at, const ku::float3& to1,
                        const ku::float3& to2) {
  return cornerCosine(arith(isa, false), at, to1, to2);
}

std::vector<ku::float4> modelTangents(const GeometryIsa& isa, const std::vector<ku::float3>& points,
                                      const std::vector<ku::float2>& uvs,
                                      const std::vector<ku::float3>& normals,
                                      const std::vector<int32_t>& indices) {
  const size_t np = points.size();
  std::vector<V3> T(np, V3{0, 0, 0}), B(np, V3{0, 0, 0});
  const size_t nt = indices.size() / 3;
  // Triangles below this index sit in whole blocks: with 700 triangles at 8 lanes, 688 to 699 run
  // as singles. Skipped invalid triangles still count toward this position.
  const size_t blockedTriangles = nt & ~size_t(isa.lanes - 1);
  for (size_t t = 0; t < nt; ++t) {
    const int32_t* tri = &indices[3 * t];
    if (!validTriangle(tri, np)) continue;
    const bool inBlock = t < blockedTriangles;
    const Arith A = arith(isa, inBlock);
    const ku::float3 &p0 = points[tri[0]], &p1 = points[tri[1]], &p2 = points[tri[2]];
    const ku::float2 &uv0 = uvs[tri[0]], &uv1 = uvs[tri[1]], &uv2 = uvs[tri[2]];
    const V3 e1 = sub(p1, p0), e2 = sub(p2, p0);
    const float du1 = uv1.x - uv0.x, dv1 = uv1.y - uv0.y, du2 = uv2.x - uv0.x, dv2 = uv2.y - uv0.y;
    // Determinant of the texture-coordinate edges; when its magnitude is at or below the
    // threshold, tw and bw stay zero.
    const float d = A.diffOfProducts(du1, dv2, dv1, du2);
    V3 tw{0, 0, 0}, bw{0, 0, 0};
    if (std::fabs(d) > std::bit_cast<float>(0x322BCC77u)) {
      const float r = A.rcp(d);
      const float du1r = du1 * r, dv1r = dv1 * r, du2r = du2 * r, dv2r = dv2 * r;
      const V3 tt{A.diffOfProducts(e1.x, dv2r, e2.x, dv1r),
                  A.diffOfProducts(e1.y, dv2r, e2.y, dv1r),
                  A.diffOfProducts(e1.z, dv2r, e2.z, dv1r)};
      const V3 bb{A.diffOfProducts(e2.x, du1r, e1.x, du2r),
                  A.diffOfProducts(e2.y, du1r, e1.y, du2r),
                  A.diffOfProducts(e2.z, du1r, e1.z, du2r)};
      tw = scaled(unit(A, tt), std::fabs(d));
      bw = scaled(unit(A, bb), std::fabs(d));
    }
    const float theta[3] = {cornerAngle(A, p0, p1, p2), cornerAngle(A, p1, p2, p0),
                            cornerAngle(A, p2, p0, p1)};
    // Accumulation fuses only for fused implementations, and only outside whole blocks.
    const bool fusedAdd = isa.fused && !inBlock;
    auto add = [&](float& s, float w, float th) { s = fusedAdd ? std::fma(w, th, s) : s + w * th; };
    for (int c = 0; c < 3; ++c) {
      V3 &ts = T[tri[c]], &bs = B[tri[c]];
      add(ts.x, tw.x, theta[c]);
      add(ts.y, tw.y, theta[c]);
      add(ts.z, tw.z, theta[c]);
      add(bs.x, bw.x, theta[c]);
      add(bs.y, bw.y, theta[c]);
      add(bs.z, bw.z, theta[c]);
    }
  }

  const float small = std::bit_cast<float>(0x358637BDu);
  std::vector<ku::float4> out(np);
  const size_t blockedPoints = np & ~size_t(isa.lanes - 1);
  for (size_t k = 0; k < np; ++k) {
    const Arith A = arith(isa, k < blockedPoints);
    const V3 n{normals[k].x, normals[k].y, normals[k].z};
    bool fallback = false;
    V3 tn{}, bn{};
    // Removes the normal's component from the summed tangent; a remaining length at or below small
    // falls back to fixed axes.
    const V3 tp = removed(A, T[k], n, dot(A, T[k], n));
    const float l = std::sqrt(dot(A, tp, tp));
    if (l <= small) {
      fallback = true;
    } else {
      tn = scaled(tp, A.rcp(l));
      const V3 b1 = removed(A, B[k], n, dot(A, B[k], n));
      const V3 bp = removed(A, b1, tn, dot(A, B[k], tn) * l);
      const float m = std::sqrt(dot(A, bp, bp));
      if (m <= small)
        fallback = true;
      else
        bn = scaled(bp, A.rcp(m));
    }
    if (fallback) {
      const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
      V3 a1, a2;
      // a1 is the axis of n's smallest-magnitude component, ties going to x, then y; a normal with
      // a NaN component in x or y reaches the last branch.
      if (ax <= ay && ax <= az) {
        a1 = {1, 0, 0};
        a2 = {0, 1, 1};
      } else if (ay <= ax && ay <= az) {
        a1 = {0, 1, 0};
        a2 = ax <= az ? V3{1, 1, 1} : V3{0, 1, 1};
      } else {
        a1 = {0, 0, 1};
        a2 = ax <= ay ? V3{1, 0, 1} : V3{0, 0, 1};
      }
      tn = unit(A, removed(A, a1, n, dot(A, n, a1)));
      const float g = A.rsq(dot(A, tn, tn));
      const V3 v = removed(A, a2, n, dot(A, n, a2));
      bn = unit(A, removed(A, v, scaled(tn, g), dot(A, a2, tn)));
    }
    const V3 cr = cross(A, n, tn);
    // Handedness is +1 only when (n x tn)·bn is positive, and -1 for zero or NaN.
    const float w = dot(A, cr, bn) > 0 ? 1.0f : -1.0f;
    out[k] = {tn.x, tn.y, tn.z, w};
  }
  return out;
}

}  // namespace kutest
