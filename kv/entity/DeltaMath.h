// The arithmetic of the delta scheme: the tolerance of near-equality, the unset value, and
// interpolation that keeps unset values unset.
//
// Near-equality of floats: a and b differ only when |a - b| >= 1e-4, so a difference that is
// not a number (two unset values, or a NaN) counts as equal. Matrices are stricter: every
// element's difference must be below the tolerance, so a NaN element makes them differ.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ku/types.h"

namespace kv {

// 1e-4 as float32 (0x38D1B717).
inline constexpr float kNearEpsilon = 1e-4f;

// +infinity (0x7F800000): a field or component that holds it is unset.
inline constexpr float kUnset = std::bit_cast<float>(uint32_t(0x7F800000));

inline bool isUnset(float value) { return std::bit_cast<uint32_t>(value) == 0x7F800000u; }

inline bool nearEqual(float a, float b, float eps = kNearEpsilon) {
  return !(std::fabs(a - b) >= eps);
}

// Each of the `count` floats at a and b near-equal.
inline bool nearEqualFloats(const float* a, const float* b, int count, float eps = kNearEpsilon) {
  for (int i = 0; i < count; ++i) {
    if (!nearEqual(a[i], b[i], eps)) return false;
  }
  return true;
}

// True iff every one of the sixteen element differences is below eps.
bool nearEqual(const ku::float4x4& a, const ku::float4x4& b, float eps);

// a * (1 - t) + b * t.
inline float lerpValue(float a, float b, float t) { return a * (1.0f - t) + b * t; }

// As lerpValue, but unset when either end is unset (the formula would give NaN at t = 0 or 1).
inline float lerpKeepingUnset(float a, float b, float t) {
  return isUnset(a) || isUnset(b) ? kUnset : lerpValue(a, b, t);
}

// The components of a vector of floats (float3, quatf, float4, ...).
template <class Vector>
struct Floats {
  static constexpr int kCount = int(sizeof(Vector) / sizeof(float));
  static_assert(sizeof(Vector) % sizeof(float) == 0);
  explicit Floats(const Vector& v) { std::memcpy(f, &v, sizeof v); }
  float f[kCount];
};

// fn(a, b) per component.
template <class Vector, class Fn>
Vector combine(const Vector& a, const Vector& b, Fn&& fn) {
  Floats<Vector> fa(a), fb(b);
  for (int i = 0; i < Floats<Vector>::kCount; ++i) fa.f[i] = fn(fa.f[i], fb.f[i]);
  Vector result;
  std::memcpy(&result, fa.f, sizeof result);
  return result;
}

template <class Vector>
bool nearEqualVector(const Vector& a, const Vector& b) {
  Floats<Vector> fa(a), fb(b);
  return nearEqualFloats(fa.f, fb.f, Floats<Vector>::kCount);
}

template <class Vector>
Vector lerpVector(const Vector& a, const Vector& b, float t) {
  return combine(a, b, [t](float x, float y) { return lerpValue(x, y, t); });
}

template <class Vector>
Vector lerpVectorKeepingUnset(const Vector& a, const Vector& b, float t) {
  return combine(a, b, [t](float x, float y) { return lerpKeepingUnset(x, y, t); });
}

// How many components are unset.
template <class Vector>
int unsetCount(const Vector& v) {
  Floats<Vector> c(v);
  int n = 0;
  for (float x : c.f) n += isUnset(x);
  return n;
}

// Whether any component differs from +infinity (the presence rule of unset-able vectors).
template <class Vector>
bool anySet(const Vector& v) {
  return unsetCount(v) < Floats<Vector>::kCount;
}

template <class Vector>
bool allSet(const Vector& v) {
  return unsetCount(v) == 0;
}

// Sets or clears one bit of a flags word.
inline void setFlag(uint32_t& flags, uint32_t bit, bool on) {
  flags = on ? flags | bit : flags & ~bit;
}

// The float's bits as an unsigned value, as checksums add it.
inline uint64_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

}  // namespace kv
