// Helpers of the converter tests: animation curves built from key values, the converter
// lists, and a comparison of serialised objects that allows float rounding.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kv/animation/AnimationClip.h"
#include "kv/convert/EntityConverters.h"

namespace kvtest {

// A curve of `dataType` with one key per entry of `values`, each key's value taken from the
// first floats of the entry (the key time is 0.5 + the index).
inline std::shared_ptr<kv::AnimationCurve> curveOf(int32_t dataType, uint32_t flags,
                                                   const std::string& name,
                                                   const std::vector<ku::float4>& values) {
  static const size_t kKeyBytes[] = {0, 8, 8, 12, 16, 20, 20};
  auto curve = kv::AnimationCurve::create();
  curve->dataType = dataType;
  curve->flags = flags;
  curve->name = name;
  const size_t keyBytes = kKeyBytes[dataType];
  curve->keys.resizeDiscard(keyBytes * values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    uint8_t* key = curve->keys.mutableData() + i * keyBytes;
    const float time = 0.5f + float(i);
    std::memcpy(key, &time, 4);
    std::memcpy(key + 4, &values[i], keyBytes - 4);
  }
  return curve;
}

// Key i's value as four floats (those beyond the type's count zero).
inline ku::float4 keyValue(const kv::AnimationCurve& curve, size_t i) {
  static const size_t kKeyBytes[] = {0, 8, 8, 12, 16, 20, 20};
  const size_t keyBytes = kKeyBytes[curve.dataType];
  ku::float4 value = {0, 0, 0, 0};
  std::memcpy(&value, curve.keys.data() + i * keyBytes + 4, keyBytes - 4);
  return value;
}

inline float keyTime(const kv::AnimationCurve& curve, size_t i) {
  static const size_t kKeyBytes[] = {0, 8, 8, 12, 16, 20, 20};
  float time;
  std::memcpy(&time, curve.keys.data() + i * kKeyBytes[curve.dataType], 4);
  return time;
}

inline void run(const kv::EntityConverterList& list, kv::Entity& entity) {
  for (const auto& converter : list) converter->convert(entity);
}

inline void run(const kv::EntityConverterList& list, kv::AnimationClip& clip) {
  for (const auto& converter : list) converter->convertAnimationClip(clip);
}

// The quaternion with its largest component positive: q and -q are the same rotation.
inline ku::quatf canonical(ku::quatf q) {
  const float c[4] = {q.x, q.y, q.z, q.w};
  float largest = 0;
  for (float v : c) {
    if (std::fabs(v) > std::fabs(largest)) largest = v;
  }
  return largest < 0 ? ku::quatf{-q.x, -q.y, -q.z, -q.w} : q;
}

// "" when a and b hold the same bytes except 4-byte words that are both normal floats (or
// zero) within a relative 1e-4 of each other; else where they first differ. Integers and
// unset values (+infinity) must match exactly.
inline std::string roundingDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t at = 0; at + 4 <= a.size(); at += 4) {
    uint32_t wa, wb;
    std::memcpy(&wa, a.data() + at, 4);
    std::memcpy(&wb, b.data() + at, 4);
    if (wa == wb) continue;
    const float fa = std::bit_cast<float>(wa), fb = std::bit_cast<float>(wb);
    auto plainFloat = [](float f) { return f == 0.0f || std::fpclassify(f) == FP_NORMAL; };
    const float size = std::fmax(1.0f, std::fmax(std::fabs(fa), std::fabs(fb)));
    if (!plainFloat(fa) || !plainFloat(fb) || std::fabs(fa - fb) > 1e-4f * size)
      return "byte " + std::to_string(at) + ": " + std::to_string(fa) + " vs " + std::to_string(fb);
  }
  return a.size() % 4 == 0 || a.substr(a.size() / 4 * 4) == b.substr(b.size() / 4 * 4)
             ? ""
             : "tail bytes";
}

}  // namespace kvtest
