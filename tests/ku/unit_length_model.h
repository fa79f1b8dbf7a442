// Scalar models of the blend and unit-length arithmetic of the kernels, step by step in their
// order of rounding, for bit-for-bit checks of every implementation. Fused steps are std::fma
// (correctly rounded, so equal to the processor's); the reciprocal estimate is a parameter.
#pragma once

#include <immintrin.h>

#include <cmath>

namespace kutest {

using Estimate = float (*)(float);

// The 12-bit estimate of SSE4.1, AVX and the single elements of AVX-512 (runs anywhere).
inline float rcp12(float s) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(s))); }

// The 14-bit estimate of the AVX-512 blocks; call only on a processor with AVX-512.
__attribute__((target("avx512f"))) inline float rcp14(float s) {
  return _mm_cvtss_f32(_mm_rcp14_ss(_mm_setzero_ps(), _mm_set_ss(s)));
}

struct Arithmetic {
  bool fused;         // the AVX-512 form
  Estimate estimate;  // reciprocal estimate of the length
};

inline float blendModel(float a, float b, float u, float t, bool fused) {
  return fused ? std::fma(a, u, b * t) : a * u + b * t;
}

inline void unitLengthModel(float* x, float* y, float* z, Arithmetic m) {
  const float len2 =
      m.fused ? std::fma(*z, *z, std::fma(*x, *x, *y * *y)) : (*x * *x + *y * *y) + *z * *z;
  const float s = std::sqrt(len2);
  const float e = m.estimate(s);
  const float r = m.fused ? e * std::fma(-s, e, 2.0f) : e * (2.0f - s * e);
  *x *= r;
  *y *= r;
  *z *= r;
}

}  // namespace kutest
