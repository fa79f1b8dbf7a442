// The keys of an animation curve: a float time followed by the value, packed with no gaps,
// one layout per data type code.
//
//   code  value        key bytes
//   0     none         -           (no key can be addressed)
//   1     int32        8
//   2     float        8
//   3     ku::float2   12
//   4     ku::float3   16
//   5     ku::float4   20
//   6     ku::quatf    20
//
// Any other code is carried on the wire unchanged and, like 0, addresses no key.
#pragma once

#include <cmath>
#include <cstdint>

#include "ku/types.h"

namespace kv {

template <class V>
struct AnimationKey {
  float time;
  V value;
};

// The data type code of each value type.
template <class V>
struct KeyType;
template <>
struct KeyType<int32_t> {
  static constexpr int32_t code = 1;
};
template <>
struct KeyType<float> {
  static constexpr int32_t code = 2;
};
template <>
struct KeyType<ku::float2> {
  static constexpr int32_t code = 3;
};
template <>
struct KeyType<ku::float3> {
  static constexpr int32_t code = 4;
};
template <>
struct KeyType<ku::float4> {
  static constexpr int32_t code = 5;
};
template <>
struct KeyType<ku::quatf> {
  static constexpr int32_t code = 6;
};

static_assert(sizeof(AnimationKey<int32_t>) == 8 && sizeof(AnimationKey<float>) == 8 &&
                  sizeof(AnimationKey<ku::float2>) == 12 &&
                  sizeof(AnimationKey<ku::float3>) == 16 &&
                  sizeof(AnimationKey<ku::float4>) == 20 && sizeof(AnimationKey<ku::quatf>) == 20,
              "keys are packed as on the wire");

// Whether two key values count as the same: integers exactly; floats when every component
// differs by less than 1e-4 (a NaN difference counts as the same).
inline bool sameKeyValue(int32_t a, int32_t b) { return a == b; }
inline bool sameKeyValue(float a, float b) { return !(std::fabs(a - b) >= 1e-4f); }
inline bool sameKeyValue(const ku::float2& a, const ku::float2& b) {
  return sameKeyValue(a.x, b.x) && sameKeyValue(a.y, b.y);
}
inline bool sameKeyValue(const ku::float3& a, const ku::float3& b) {
  return sameKeyValue(a.x, b.x) && sameKeyValue(a.y, b.y) && sameKeyValue(a.z, b.z);
}
inline bool sameKeyValue(const ku::float4& a, const ku::float4& b) {
  return sameKeyValue(a.x, b.x) && sameKeyValue(a.y, b.y) && sameKeyValue(a.z, b.z) &&
         sameKeyValue(a.w, b.w);
}
inline bool sameKeyValue(const ku::quatf& a, const ku::quatf& b) {
  return sameKeyValue(a.x, b.x) && sameKeyValue(a.y, b.y) && sameKeyValue(a.z, b.z) &&
         sameKeyValue(a.w, b.w);
}

}  // namespace kv
