// Animation clips: wire bytes, reading through the factory, hashes and checksums, pooled
// lists, pool reuse, truncated input and detaching from a buffer that goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "kv/animation/AnimationClip.h"
#include "kv/wire/Pool.h"
#include "tests/kv/asset/AssetWire.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

using namespace kvtest;

std::shared_ptr<kv::AnimationCurve> rotationCurve() {
  auto curve = kv::AnimationCurve::create();
  curve->name = "Transform.rotation";  // 18 bytes
  const kv::AnimationKey<ku::float3> key{0.5f, {1, 2, 3}};
  curve->keys = byteArray(std::string(reinterpret_cast<const char*>(&key), sizeof key));
  curve->dataType = 4;
  curve->flags = kv::AnimationCurve::kSpatial;
  return curve;
}

std::shared_ptr<kv::AnimationClip> cameraClip() {
  auto clip = kv::AnimationClip::create();
  clip->name = "c";
  clip->id = 3;
  clip->frameRate = 24.0f;
  auto animation = kv::Animation::create();
  animation->entityType = 2;
  animation->path = "/cam";
  animation->curves = {rotationCurve()};
  clip->animations = {animation};
  return clip;
}

const std::string kEmptyClip = hex("02000000 00000000 FFFFFFFF 0000F041 00000000");

// The curve alone is 52 bytes: name 4 + 18 + 2, keys 4 + 16, data type 4, flags 4.
const std::string kCameraClip =
    hex("02000000 01000000 63000000 03000000 0000C041 01000000"
        "02000000 04000000 2F63616D 01000000"
        "12000000 5472616E 73666F72 6D2E726F 74617469 6F6E0000"
        "10000000 0000003F 0000803F 00000040 00004040 04000000 02000000");

// "Tran" "sfor" "m.ro" "tati" (the name's last two bytes are no whole word), the four key
// floats, flags 2, data type 4.
const uint64_t kCameraChecksum = uint64_t(0x6E617254) + 0x726F6673 + 0x6F722E6D + 0x69746174 +
                                 0x3F000000 + 0x3F800000 + 0x40000000 + 0x40400000 + 2 + 4;
const uint64_t kCameraHash = 0x4040000040000000;  // the key's last 8 bytes: 2.0f, 3.0f

TEST(AnimationClip, GoldenBytesHashAndChecksum) {
  const struct {
    const char* what;
    std::shared_ptr<kv::AnimationClip> clip;
    std::string wire;
    uint64_t hash, checksum;
  } cases[] = {
      {"empty clip: 20 bytes", kv::AnimationClip::create(), kEmptyClip, 0, 0},
      {"camera clip", cameraClip(), kCameraClip, kCameraHash, kCameraChecksum},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wireOf(*c.clip), c.wire) << c.what;
    EXPECT_EQ(c.clip->hash(), c.hash) << c.what;
    EXPECT_EQ(c.clip->checksum(), c.checksum) << c.what;
    for (auto kind : kStreamKinds) {
      Input in(kind, c.wire);
      auto back = std::dynamic_pointer_cast<kv::AnimationClip>(kv::Asset::create(*in));
      ASSERT_NE(back, nullptr) << c.what;
      EXPECT_EQ(back->frameRate, c.clip->frameRate) << c.what;
      EXPECT_EQ(wireOf(*back), c.wire) << c.what << " on " << name(kind);
      EXPECT_EQ(back->hash(), c.hash) << c.what;
      EXPECT_EQ(back->checksum(), c.checksum) << c.what;
    }
  }
}

TEST(AnimationClip, ChecksumAddsTheDataTypeSigned) {
  auto curve = kv::AnimationCurve::create();
  curve->dataType = -1;
  EXPECT_EQ(curve->checksum(), UINT64_MAX);
  curve->flags = 0xFFFFFFFF;
  EXPECT_EQ(curve->checksum(), uint64_t(0xFFFFFFFE));
}

TEST(AnimationClip, EmptyEntriesAreNotWrittenHashedOrChecksummed) {
  auto clip = cameraClip();
  clip->animations.insert(clip->animations.begin(), nullptr);
  clip->animations.back()->curves.push_back(nullptr);
  EXPECT_EQ(wireOf(*clip), kCameraClip);
  EXPECT_EQ(clip->hash(), kCameraHash);
  EXPECT_EQ(clip->checksum(), kCameraChecksum);
  clip->detach();
}

TEST(AnimationClip, EveryTruncatedClipFails) {
  expectEveryPrefixFails(kEmptyClip, "empty clip");
  expectEveryPrefixFails(kCameraClip, "camera clip");
}

TEST(AnimationClip, CountsBeyondTheStreamFailBeforeAllocating) {
  // 4 billion animations; then one animation with 4 billion curves.
  const std::string manyAnimations = hex("02000000 00000000 FFFFFFFF 0000F041 FFFFFFFF 00000000");
  const std::string manyCurves =
      hex("02000000 00000000 FFFFFFFF 0000F041 01000000 00000000 00000000 FFFFFFFF");
  for (const std::string& wire : {manyAnimations, manyCurves}) {
    for (auto kind : kStreamKinds) {
      Input in(kind, wire);
      EXPECT_EQ(errorOf([&] { kv::Asset::create(*in); }), "Unexpected end of data") << name(kind);
    }
  }
}

TEST(AnimationClip, ReadingReplacesEveryEntryWithAFreshPooledOne) {
  auto clip = cameraClip();
  clip->animations.push_back(kv::Animation::create());
  clip->animations.push_back(kv::Animation::create());
  const auto kept = clip->animations[0];  // held elsewhere too: must not be read over
  const size_t freeBefore = kv::Pool<kv::Animation>::instance().freeCount();
  Input in(StreamKind::Seekable, kCameraClip.substr(4));
  clip->deserialize(*in);
  ASSERT_EQ(clip->animations.size(), 1u);
  EXPECT_NE(clip->animations[0], kept);
  EXPECT_EQ(kept->path, "/cam");
  EXPECT_EQ(kept->curves.size(), 1u);
  // The two surplus entries went back; the fresh one came from the free list.
  EXPECT_EQ(kv::Pool<kv::Animation>::instance().freeCount(), freeBefore + 2 - 1);
  EXPECT_EQ(wireOf(*clip), kCameraClip);
}

TEST(AnimationClip, ReusedClipsAnimationsAndCurvesHaveTheirDefaults) {
  kv::AnimationClip* clipObject;
  kv::Animation* animationObject;
  kv::AnimationCurve* curveObject;
  size_t keyCapacity;
  {
    auto clip = cameraClip();
    clipObject = clip.get();
    animationObject = clip->animations[0].get();
    curveObject = clip->animations[0]->curves[0].get();
    keyCapacity = curveObject->keys.capacity();
  }
  auto clip = kv::AnimationClip::create();
  ASSERT_EQ(clip.get(), clipObject);
  // A reused clip does not report its last user's frame rate of 24.
  EXPECT_EQ(clip->frameRate, 30.0f);
  EXPECT_EQ(wireOf(*clip), kEmptyClip);
  auto animation = kv::Animation::create();
  ASSERT_EQ(animation.get(), animationObject);
  EXPECT_EQ(animation->entityType, 0);
  EXPECT_EQ(animation->path, "");
  EXPECT_TRUE(animation->curves.empty());
  auto curve = kv::AnimationCurve::create();
  ASSERT_EQ(curve.get(), curveObject);
  EXPECT_EQ(curve->name, "");
  EXPECT_EQ(curve->keys.size(), 0u);
  EXPECT_EQ(curve->keys.capacity(), keyCapacity);  // the block is kept for the next keys
  EXPECT_EQ(curve->dataType, 0);
  EXPECT_EQ(curve->flags, 0u);

  // Keys that viewed a stream are not kept as a view into a buffer that may be gone.
  {
    ku::MemoryStream in(kCameraClip.data(), kCameraClip.size());
    curve.reset();
    auto read = kv::Asset::create(in);
  }
  EXPECT_FALSE(kv::AnimationCurve::create()->keys.isBorrowed());
}

TEST(AnimationClip, DetachedClipsOutliveTheBufferTheyWereReadFrom) {
  expectDetachedAssetOutlivesItsBuffer(kCameraClip, "camera clip");
  ku::MemoryStream in(kCameraClip.data(), kCameraClip.size());
  auto clip = std::static_pointer_cast<kv::AnimationClip>(kv::Asset::create(in));
  const auto& keys = clip->animations[0]->curves[0]->keys;
  EXPECT_TRUE(keys.isBorrowed());
  clip->detach();
  EXPECT_FALSE(keys.isBorrowed());
}

}  // namespace
