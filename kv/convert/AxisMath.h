// The arithmetic the converters share: the axis changes of vectors, quaternions and
// matrices, the unset-keeping forms for entity fields, and walks over keys and records.
//
// Axis changes (row vectors, translation in m[3]):
//   S (Y/Z swap, Z up to Y up):  (x, y, z) -> (x, z, -y);  matrix -> S.M.S^T
//   plain swap:                  (x, y, z) -> (x, z, y)
//   X mirror:                    (x, y, z) -> (-x, y, z);  matrix: m[0][1..3], m[1..3][0] negated
//   q90: -90 degrees about X, (x, y, z, w) = (-s, 0, 0, s), s = 0.70710677 (0x3F3504F3).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

#include "ku/aligned_array.h"
#include "ku/types.h"
#include "kv/animation/AnimationCurve.h"
#include "kv/entity/Curve.h"
#include "kv/entity/DeltaMath.h"
#include "kv/mesh/Mesh.h"

namespace kv::axes {

inline constexpr float kHalfSqrt2 = 0.70710677f;
inline constexpr ku::quatf kQ90 = {-kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2};

inline ku::float3 swapYZNegate(const ku::float3& v) { return {v.x, v.z, -v.y}; }
inline ku::float3 swapYZ(const ku::float3& v) { return {v.x, v.z, v.y}; }

// Rotations and tangents under the axis changes.
inline ku::quatf mirrorX(const ku::quatf& q) { return {q.x, -q.y, -q.z, q.w}; }
inline ku::quatf swapYZNegate(const ku::quatf& q) { return {q.x, q.z, -q.y, q.w}; }
inline ku::float4 swapYZNegate(const ku::float4& v) { return {v.x, v.z, -v.y, v.w}; }
inline ku::float4 swapYZ(const ku::float4& v) { return {v.x, v.z, v.y, v.w}; }

// q (x) q90, the Hamilton product with q90 on the right.
inline ku::quatf timesQ90(const ku::quatf& q) {
  const float s = kHalfSqrt2;
  return {s * (q.x - q.w), s * (q.y - q.z), s * (q.y + q.z), s * (q.w + q.x)};
}

// q90 (x) q.
inline ku::quatf q90Times(const ku::quatf& q) {
  const float s = kHalfSqrt2;
  return {s * (q.x - q.w), s * (q.y + q.z), s * (q.z - q.y), s * (q.w + q.x)};
}

inline void mirrorX(ku::float4x4& m) {
  for (int i = 1; i < 4; ++i) {
    m.m[0][i] = -m.m[0][i];
    m.m[i][0] = -m.m[i][0];
  }
}

// S.M.S^T: rows and columns 1 and 2 trade places, with the sign S gives them.
inline void swapYZNegate(ku::float4x4& m) {
  const ku::float4x4 a = m;
  const float sign[4] = {1, 1, -1, 1};
  const int from[4] = {0, 2, 1, 3};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m.m[r][c] = sign[r] * sign[c] * a.m[from[r]][from[c]];
  }
}

inline void scaleTranslation(ku::float4x4& m, float f) {
  for (int c = 0; c < 3; ++c) m.m[3][c] *= f;
}

// The camera's matrices are unset while all their bytes are zero.
inline bool isZero(const ku::float4x4& m) {
  static constexpr ku::float4x4 kZero = {};
  return std::memcmp(&m, &kZero, sizeof m) == 0;
}

// --- entity fields: an unset component stays unset ---

inline float negateField(float v) { return isUnset(v) ? v : -v; }
inline float scaleField(float v, float f) { return isUnset(v) ? v : v * f; }

inline ku::float3 swapYZNegateField(const ku::float3& v) { return {v.x, v.z, negateField(v.y)}; }
inline ku::float3 scaleField(const ku::float3& v, float f) {
  return {scaleField(v.x, f), scaleField(v.y, f), scaleField(v.z, f)};
}

// A rotation changes only as a whole.
template <class Change>
void changeRotation(ku::quatf& q, Change&& change) {
  if (allSet(q)) q = change(q);
}

// --- walks ---

// fn(element&) over the array's elements, through its writable access.
template <class T, class Fn>
void forEachElement(ku::AlignedArray<T>& array, Fn&& fn) {
  if (array.empty()) return;
  T* element = array.mutableData();
  for (size_t i = 0, n = array.size(); i < n; ++i) fn(element[i]);
}

// value = fn(value) for every key of a curve whose keys hold V.
template <class V, class Fn>
void changeKeys(AnimationCurve& curve, Fn&& fn) {
  const size_t n = detail::keyCount<V>(curve.keys);
  if (n == 0) return;
  AnimationKey<V>* key = detail::keyAt<V>(curve.keys, 0);
  for (size_t i = 0; i < n; ++i) key[i].value = fn(key[i].value);
}

// The record itself when the mesh is its only holder, else the mesh's own copy of it.
template <class Record>
Record& ownRecord(std::shared_ptr<Record>& record) {
  if (record.use_count() > 1) record = record->ownCopy();
  return *record;
}

template <class Fn>
void forEachBone(Mesh& mesh, Fn&& fn) {
  for (auto& bone : mesh.bones) {
    if (bone != nullptr) fn(ownRecord(bone));
  }
}

template <class Fn>
void forEachFrame(Mesh& mesh, Fn&& fn) {
  for (auto& shape : mesh.blendShapes) {
    if (shape == nullptr) continue;
    for (auto& frame : ownRecord(shape).frames) {
      if (frame != nullptr) fn(ownRecord(frame));
    }
  }
}

// fn(array) for the three arrays of every spline.
template <class Fn>
void forEachSplineArray(Curve& curve, Fn&& fn) {
  for (const auto& spline : curve.splines) {
    if (spline == nullptr) continue;
    fn(spline->points0);
    fn(spline->points1);
    fn(spline->points2);
  }
}

}  // namespace kv::axes
