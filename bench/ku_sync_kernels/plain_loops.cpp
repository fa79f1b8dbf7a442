/*
 * Scalar peers of the scene-sync kernels. Each function makes one pass over its arrays, and no
 * state is shared between calls.
 */
#include "plain_loops.h"

#include <algorithm>
#include <cmath>

namespace plain {

bool nearEqual(const float* a, const float* b, int32_t n, float eps) {
  for (int32_t i = 0; i < n; ++i) {
    // Returns false at the first element whose difference reaches eps. With n <= 0 the loop does
    // not run and the result is true.
    if (std::fabs(a[i] - b[i]) >= eps) return false;
  }
  return true;
}

void minMax(const ku::float3* v, int32_t n, ku::float3& lo, ku::float3& hi) {
  // With no elements, lo and hi keep whatever values the caller passed in.
  if (n <= 0) return;
  ku::float3 l = v[0], h = v[0];
  for (int32_t i = 1; i < n; ++i) {
    l.x = std::min(l.x, v[i].x);
    l.y = std::min(l.y, v[i].y);
    l.z = std::min(l.z, v[i].z);
    h.x = std::max(h.x, v[i].x);
    h.y = std::max(h.y, v[i].y);
    h.z = std::max(h.z, v[i].z);
  }
  lo = l;
  hi = h;
}

void invertX(ku::float3* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i].x = -v[i].x;
}

void invertX(ku::float4* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i].x = -v[i].x;
}

void scale(float* v, float s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] *= s;
}

void lerp(float* dst, const float* a, const float* b, int32_t n, float t) {
  // t = 0 gives a and t = 1 gives b. For example, a = 1, b = 2, t = 0.3 gives 1 x 0.7 + 2 x 0.3 =
  // 1.3.
  for (int32_t i = 0; i < n; ++i) dst[i] = a[i] * (1.0f - t) + b[i] * t;
}

static ku::float3 unit(float x, float y, float z) {
  // Computes one reciprocal of the length and then three multiplies, instead of three divides.
  const float inv = 1.0f / std::sqrt(x * x + y * y + z * z);
  return {x * inv, y * inv, z * inv};
}

void normalize(ku::float3* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = unit(v[i].x, v[i].y, v[i].z);
}

void lerpNormalize(ku::float3* dst, const ku::float3* a, const ku::float3* b, int32_t n, float t) {
  const float u = 1.0f - t;
  for (int32_t i = 0; i < n; ++i) {
    dst[i] = unit(a[i].x * u + b[i].x * t, a[i].y * u + b[i].y * t, a[i].z * u + b[i].z * t);
  }
}

void lerpNormalize(ku::float4* dst, const ku::float4* a, const ku::float4* b, int32_t n, float t) {
  const float u = 1.0f - t;
  for (int32_t i = 0; i < n; ++i) {
    const ku::float3 r =
        unit(a[i].x * u + b[i].x * t, a[i].y * u + b[i].y * t, a[i].z * u + b[i].z * t);
    // Only xyz are blended and normalized; w is copied from a unchanged.
    dst[i] = {r.x, r.y, r.z, a[i].w};
  }
}

}  // namespace plain
