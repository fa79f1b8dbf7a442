// Animation curve keys: the accessor table per data type, typed access, and reduce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ku/memory_stream.h"
#include "kv/animation/AnimationCurve.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

using namespace kvtest;

template <class V>
using Key = kv::AnimationKey<V>;

template <class V>
void setKeys(kv::AnimationCurve& curve, const std::vector<Key<V>>& keys) {
  curve.keys.resizeDiscard(0);
  curve.keys.append(reinterpret_cast<const uint8_t*>(keys.data()), keys.size() * sizeof(Key<V>));
  curve.dataType = kv::KeyType<V>::code;
}

template <class V>
std::vector<Key<V>> keysOf(const kv::AnimationCurve& curve) {
  std::vector<Key<V>> keys(curve.keys.size() / sizeof(Key<V>));
  if (!keys.empty()) std::memcpy(keys.data(), curve.keys.data(), keys.size() * sizeof(Key<V>));
  return keys;
}

// Float keys at times 0, 1, 2, ...
std::vector<Key<float>> floatKeys(std::initializer_list<float> values) {
  std::vector<Key<float>> keys;
  for (float v : values) keys.push_back({float(keys.size()), v});
  return keys;
}

std::string bytes(const kv::AnimationCurve& curve) {
  return std::string(reinterpret_cast<const char*>(curve.keys.data()), curve.keys.size());
}

TEST(AnimationCurve, AccessorTableCountsWholeKeysOfTheDataType) {
  const struct {
    int32_t dataType;
    size_t keyBytes, keys, keySize;
  } cases[] = {
      {1, 16, 2, 8},
      {2, 17, 2, 8},
      {3, 24, 2, 12},
      {4, 48, 3, 16},
      {4, 50, 3, 16},
      {5, 40, 2, 20},
      {6, 59, 2, 20},
      // No type, and codes from the wire outside the table: no keys at all.
      {0, 40, 0, 0},
      {7, 40, 0, 0},
      {-1, 40, 0, 0},
      {INT32_MIN, 40, 0, 0},
  };
  for (const auto& c : cases) {
    auto curve = kv::AnimationCurve::create();
    // Words of distinct floats, far apart, and stray bytes after the last whole word.
    curve->keys.resizeDiscard(c.keyBytes);
    uint8_t* fill = curve->keys.mutableData();
    std::memset(fill, 0xEE, c.keyBytes);
    for (size_t w = 0; w < c.keyBytes / 4; ++w) {
      const float value = float(w) * 10;
      std::memcpy(fill + 4 * w, &value, 4);
    }
    curve->dataType = c.dataType;
    const std::string before = bytes(*curve);
    const size_t capacity = curve->keys.capacity();
    EXPECT_EQ(curve->size(), c.keys) << c.dataType << " / " << c.keyBytes;
    curve->reserve(10);
    if (c.keySize == 0) {
      EXPECT_EQ(curve->at(1), nullptr) << c.dataType;
      EXPECT_EQ(curve->keys.capacity(), capacity) << c.dataType;
    } else {
      EXPECT_EQ(curve->at(1), curve->keys.data() + c.keySize) << c.dataType;
      EXPECT_GE(curve->keys.capacity(), 10 * c.keySize) << c.dataType;
    }
    // Keys all differ: none goes, only the stray bytes do.
    curve->reduce(false);
    EXPECT_EQ(bytes(*curve), c.keySize == 0 ? before : before.substr(0, c.keys * c.keySize))
        << c.dataType;
    EXPECT_EQ(curve->dataType, c.dataType);
  }
}

TEST(AnimationCurve, UnknownDataTypesTravelUnchanged) {
  for (int32_t dataType : {7, -1}) {
    auto curve = kv::AnimationCurve::create();
    curve->name = "x";
    curve->keys.resizeDiscard(6);
    std::memcpy(curve->keys.mutableData(), "\x01\x02\x03\x04\x05\x06", 6);
    curve->dataType = dataType;
    const std::string wire = bytesOf([&](std::ostream& out) { curve->serialize(out); });
    ku::MemoryStream in(wire.data(), wire.size());
    auto back = kv::AnimationCurve::create();
    back->deserialize(in);
    EXPECT_EQ(back->dataType, dataType);
    EXPECT_EQ(back->size(), 0u);
    back->reduce(true);
    EXPECT_EQ(bytesOf([&](std::ostream& out) { back->serialize(out); }), wire);
  }
}

TEST(AnimationCurve, TypedAccessTakesAnUntypedCurveAndSkipsOtherTypes) {
  auto curve = kv::AnimationCurve::create();
  kv::CurveKeys<float> floats(*curve);
  EXPECT_EQ(floats.size(), 0u);
  EXPECT_EQ(curve->dataType, 2);
  floats.reserve(3);
  EXPECT_GE(curve->keys.capacity(), 24u);

  setKeys<ku::float3>(*curve, {{0, {1, 2, 3}}, {1, {4, 5, 6}}});
  const std::string before = bytes(*curve);
  EXPECT_EQ(kv::CurveKeys<float>(*curve).size(), 0u);
  EXPECT_EQ(kv::CurveKeys<float>(*curve).at(0), nullptr);
  kv::CurveKeys<ku::float4>(*curve).reduce(false);
  kv::CurveKeys<ku::float2>(*curve).reserve(100);
  EXPECT_EQ(curve->dataType, 4);
  EXPECT_EQ(bytes(*curve), before);

  kv::CurveKeys<ku::float3> float3s(*curve);
  ASSERT_EQ(float3s.size(), 2u);
  float3s.at(1)->value.z = 7;
  EXPECT_EQ(keysOf<ku::float3>(*curve)[1].value.z, 7.0f);
}

// Each case reduces float keys at times 0, 1, 2, ... and lists the times that remain.
TEST(AnimationCurve, ReduceDropsTrailingKeysEqualToTheLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<Key<float>> keys;
    bool keepTwo;
    std::vector<float> times;
  } cases[] = {
      {"constant, keep two: first and last", floatKeys({1, 1, 1, 1, 1}), true, {0, 4}},
      {"constant: empty", floatKeys({1, 1, 1, 1, 1}), false, {}},
      {"last within 1e-4 of its neighbour", floatKeys({1.0f, 2.0f, 2.00005f}), false, {0, 1}},
      {"last a step of 1e-3 away", floatKeys({1.0f, 2.0f, 2.001f}), false, {0, 1, 2}},
      {"plateau at the end", floatKeys({0, 1, 2, 3, 3, 3}), true, {0, 1, 2, 3}},
      {"a single key", floatKeys({5}), false, {0}},
      {"no keys", {}, true, {}},
      {"NaN differences count as equal", floatKeys({5, nan, nan}), true, {0, 2}},
  };
  for (const auto& c : cases) {
    auto curve = kv::AnimationCurve::create();
    setKeys(*curve, c.keys);
    curve->reduce(c.keepTwo);
    std::vector<float> times;
    for (const auto& key : keysOf<float>(*curve)) times.push_back(key.time);
    EXPECT_EQ(times, c.times) << c.what;
    EXPECT_EQ(curve->keys.size() % sizeof(Key<float>), 0u) << c.what;
  }
}

TEST(AnimationCurve, ReduceComparesEveryTypeByItsValue) {
  auto ints = kv::AnimationCurve::create();
  setKeys<int32_t>(*ints, {{0, 3}, {1, 3}});
  ints->reduce(true);  // one key left, the last appended again: both stay
  EXPECT_EQ(keysOf<int32_t>(*ints).size(), 2u);
  ints->reduce(false);
  EXPECT_EQ(ints->size(), 0u);

  // Integers compare exactly; no tolerance.
  setKeys<int32_t>(*ints, {{0, 3}, {1, 4}});
  ints->reduce(false);
  EXPECT_EQ(ints->size(), 2u);

  // q and -q turn alike but are different values.
  auto quats = kv::AnimationCurve::create();
  setKeys<ku::quatf>(*quats, {{0, {0, 0, 0, 1}}, {1, {0, 0, 0, -1}}});
  quats->reduce(false);
  EXPECT_EQ(quats->size(), 2u);

  // One component out of tolerance keeps the key.
  auto float4s = kv::AnimationCurve::create();
  setKeys<ku::float4>(*float4s, {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 1.5f}}, {2, {1, 1, 1, 1.5f}}});
  float4s->reduce(false);
  EXPECT_EQ(float4s->size(), 2u);
}

// Steps below the tolerance must not wear the ramp away one neighbour at a time: the ramp
// keeps its beginning unchanged and ends on a key within 1e-4 of its last value.
TEST(AnimationCurve, ReduceKeepsASlowRamp) {
  for (bool keepTwo : {false, true}) {
    std::vector<Key<float>> ramp;
    for (int i = 0; i < 100; ++i) ramp.push_back({float(i), float(i) * 4e-5f});
    auto curve = kv::AnimationCurve::create();
    setKeys(*curve, ramp);
    curve->reduce(keepTwo);
    const auto kept = keysOf<float>(*curve);
    // 0.00396 is the last value; 0.00392 and 0.00388 lie within 1e-4 of it, 0.00384 does
    // not, so the key of 0.00388 ends the curve and holds for the two after it.
    ASSERT_EQ(kept.size(), 98u) << keepTwo;
    EXPECT_EQ(std::memcmp(kept.data(), ramp.data(), kept.size() * sizeof(Key<float>)), 0);
    EXPECT_LT(std::fabs(kept.back().value - ramp.back().value), 1e-4f);
  }
}

TEST(AnimationCurve, ReduceLeavesNoPartialKey) {
  // 50 bytes of equal float3 keys: three whole keys and two stray bytes.
  const std::vector<Key<ku::float3>> keys = {{0, {1, 2, 3}}, {1, {1, 2, 3}}, {2, {1, 2, 3}}};
  auto curve = kv::AnimationCurve::create();
  setKeys(*curve, keys);
  const uint8_t stray[2] = {0xEE, 0xEE};
  curve->keys.append(stray, 2);
  curve->reduce(true);
  ASSERT_EQ(curve->keys.size(), 32u);
  const auto kept = keysOf<ku::float3>(*curve);
  EXPECT_EQ(kept[0].time, 0.0f);
  EXPECT_EQ(kept[1].time, 2.0f);
  EXPECT_EQ(kept[1].value.z, 3.0f);
}

TEST(AnimationCurve, KeysViewingAStreamAreCopiedBeforeTheyChange) {
  auto source = kv::AnimationCurve::create();
  setKeys(*source, floatKeys({1, 1, 1}));
  const std::string wire = bytesOf([&](std::ostream& out) { source->serialize(out); });
  std::string buffer = wire;
  ku::MemoryStream in(buffer.data(), buffer.size());
  auto curve = kv::AnimationCurve::create();
  curve->deserialize(in);
  ASSERT_TRUE(curve->keys.isBorrowed());
  curve->reduce(false);
  EXPECT_EQ(curve->size(), 0u);
  ku::MemoryStream again(buffer.data(), buffer.size());
  curve->deserialize(again);
  *reinterpret_cast<float*>(curve->at(2)) = 9;
  EXPECT_FALSE(curve->keys.isBorrowed());
  EXPECT_EQ(buffer, wire);  // the stream's bytes are untouched
}

}  // namespace
