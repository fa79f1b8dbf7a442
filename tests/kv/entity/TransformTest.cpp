// The entity base and the transform: presence flags, near-equality, the delta operations and
// their refusals, interpolation and slerp, checksum, clone, clear and isRoot.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kv/entity/Slerp.h"
#include "tests/kv/entity/EntityFixtures.h"

namespace {

using namespace kvtest;

// An infinite component counts as unset; kv::isUnset and kv::unsetCount recognise it, and lerp and
// strip treat such values apart from finite ones.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Position (1,2,3), rotation (0,0,0,1), scale 1.
void place(kv::Transform& t) {
  // Gives all ten components finite values (three for position, four for rotation, three for
  // scale), so every later case starts with nothing unset.
  t.position = {1, 2, 3};
  t.rotation = {0, 0, 0, 1};
  t.scale = {1, 1, 1};
}

TEST(Transform, SetupDataFlagsDerivesPresenceAndKeepsTheOwnersBits) {
  // Each case changes a default transform. setupDataFlags must then give exactly `flags`, and the
  // serialized size must be 16 + wireBytes. From the table, a present position adds 12 bytes over
  // the default 4, rotation 16, mask or a flagged extraInt0 4, the one-character text 8 and one
  // int property 20.
  const struct {
    const char* what;
    std::function<void(kv::Transform&)> set;
    uint32_t flags;
    size_t wireBytes;  // after the 16-byte entity part
  } cases[] = {
      {"default: nothing present", [](auto&) {}, 0, 4},
      {"one finite component sends the whole vector", [](auto& t) { t.position.y = 2; }, 0x2, 16},
      {"rotation", [](auto& t) { t.rotation.w = 1; }, 0x4, 20},
      {"mask", [](auto& t) { t.mask = 5; }, 0x10, 8},
      {"extraInt0 without its bit is never sent", [](auto& t) { t.extraInt0 = 7; }, 0, 4},
      {"extraInt0 with its bit", [](auto& t) { t.extraInt0 = 7, t.transformFlags |= 0x20; }, 0x20,
       8},
      {"text", [](auto& t) { t.extraText = "x"; }, 0x80, 12},
      {"property", [](auto& t) { t.properties.emplace_back().setInt(1); }, 0x100, 24},
      {"bits 0, 5 and 6 stay", [](auto& t) { t.transformFlags = 0x61 | 0xE; }, 0x61, 4},
  };
  // Each case starts from a fresh default, so no case sees flags left behind by an earlier one.
  for (const auto& c : cases) {
    kv::Transform t;
    c.set(t);
    // Flags are derived here, after the change, so the expected value reflects only what this case
    // set. In the last case 0x61 | 0xE = 0x6F goes in; bits 1 to 3 are cleared because position,
    // rotation and scale are unset, and 0x61 is left.
    t.setupDataFlags();
    EXPECT_EQ(t.transformFlags, c.flags) << c.what;
    EXPECT_EQ(wireOf(t).size(), 16 + c.wireBytes) << c.what;
  }
  // Only y is finite, yet the whole position is written. substr(20) skips the 16-byte entity part
  // and the 4 bytes before the position, leaving its three floats.
  kv::Transform y;
  y.position.y = 2;
  y.setupDataFlags();
  EXPECT_EQ(wireOf(y).substr(20), hex("0000807F 00000040 0000807F"))
      << "unset components go as +infinity";
}

TEST(Transform, StripComparesWithinTheToleranceAndOnlyWhatIsSent) {
  // Each case changes t away from a copy of the placed base, and strips it against that base.
  // isUnchanged then tells whether anything that is sent still differs. Ids, paths, order, tag and
  // matrices are left out of the comparison. The tolerance lies between 0.00005, which is ignored,
  // and 0.0002, which counts.
  const struct {
    const char* what;
    std::function<void(kv::Transform&)> change;
    bool unchanged;
  } cases[] = {
      {"position off by 0.00005", [](auto& t) { t.position.x += 0.00005f; }, true},
      {"position off by 0.0002", [](auto& t) { t.position.x += 0.0002f; }, false},
      {"both scales unset",
       [](auto& t) {
         t.scale = {kInf, kInf, kInf};
       },
       true},
      {"rotation: unset against set", [](auto& t) { t.rotation.x = kInf; }, false},
      {"mask", [](auto& t) { t.mask = 1; }, false},
      {"extraInt1", [](auto& t) { t.extraInt1 = 1; }, false},
      {"text", [](auto& t) { t.extraText = "a"; }, false},
      {"property bytes", [](auto& t) { t.properties.emplace_back().setInt(2); }, false},
      {"id, path, order, tag and matrices are not compared",
       [](auto& t) { t.id = 9, t.path = "/b", t.order = 3, t.tag = 4, t.matrixA.m[0][0] = 5; },
       true},
  };
  for (const auto& c : cases) {
    kv::Transform base, t;
    place(base), place(t);
    // The change lambdas only receive t, so this case's unset scale on the base side is set here.
    if (std::string(c.what) == "both scales unset") base.scale = {kInf, kInf, kInf};
    // Both sides carry the same single int property, so the property lists match unless a case
    // alters them.
    base.properties.emplace_back().setInt(1);
    t.properties.emplace_back().setInt(1);
    c.change(t);
    // The case appended a second property holding 2; removing the first leaves one property
    // against the base's one, equal in count but different in bytes.
    if (std::string(c.what) == "property bytes") t.properties.erase(t.properties.begin());
    ASSERT_TRUE(t.strip(base)) << c.what;
    EXPECT_EQ(t.isUnchanged(), c.unchanged) << c.what;
  }
}

TEST(Transform, StripEmptiesAnEqualPathAndMergePutsItBack) {
  kv::Transform base, sent;
  place(base), place(sent);
  base.path = "/a";
  sent.path = "/a";
  // Only the mask differs. The equal path is still emptied, but the transform is not unchanged.
  sent.mask = 4;
  ASSERT_TRUE(sent.strip(base));
  EXPECT_EQ(sent.path, "");
  EXPECT_FALSE(sent.isUnchanged());

  // Bit 0 clear: nothing of the transform part is taken, but the path is.
  kv::Transform received;
  received.position = {7, 7, 7};
  ASSERT_TRUE(received.merge(base));
  EXPECT_EQ(received.path, "/a");
  EXPECT_EQ(received.position.x, 7);

  // Bit 0 set: everything is.
  kv::Transform unchanged;
  // With bit 0 set, merge copies the base's whole content, including the property added next,
  // while the flags themselves stay 1.
  unchanged.transformFlags = 1;
  base.properties.emplace_back().setFloat(2.5f);
  ASSERT_TRUE(unchanged.merge(base));
  EXPECT_EQ(contentOf(unchanged), contentOf(base));
  EXPECT_EQ(unchanged.transformFlags, 1u);
}

TEST(Transform, RefusesOtherClassesAndLockedEntities) {
  kv::Transform t, other;
  place(t), place(other);
  kv::Entity e1, e2;
  kv::Camera c1, c2;
  kv::Light l1, l2;
  kv::Points p;
  const std::string before = wireOf(t);
  // diff and lerp read their arguments as their own class only when both have its code.
  EXPECT_FALSE(t.diff(e1, e2));
  EXPECT_FALSE(t.lerp(e1, e2, 0.5f));
  EXPECT_FALSE(t.diff(c1, c2));
  EXPECT_FALSE(c1.diff(l1, l2));
  EXPECT_FALSE(c1.lerp(l1, l2, 0.5f));
  EXPECT_FALSE(p.lerp(t, other, 0.5f));
  EXPECT_FALSE(p.diff(c1, c2));
  EXPECT_FALSE(t.merge(c1));
  EXPECT_FALSE(t.strip(c1));
  EXPECT_EQ(wireOf(t), before);
  // The base class's diff succeeds even with arguments of its own class, since it reads nothing
  // from them.
  EXPECT_TRUE(e1.diff(e2, e2)) << "the base class reads nothing of its arguments";

  // The lock makes merge, diff, lerp and isCompatible refuse, whatever the argument.
  t.entityFlags = kv::Entity::kEntityLocked;
  EXPECT_FALSE(t.merge(other));
  EXPECT_FALSE(t.diff(other, other));
  EXPECT_FALSE(t.lerp(other, other, 0.5f));
  EXPECT_FALSE(t.isCompatible(other));
  EXPECT_TRUE(t.strip(other)) << "strip does not look at the lock";
  t.entityFlags = 0;
  // Once unlocked, compatibility depends on the class alone: another Transform matches, a Camera
  // does not.
  EXPECT_TRUE(t.isCompatible(other));
  EXPECT_FALSE(t.isCompatible(c1));
}

TEST(Transform, LerpKeepsUnsetValuesUnset) {
  kv::Transform a, b, out;
  // Default transforms have all 3 + 4 + 3 = 10 components unset, and lerp keeps every one of them
  // unset at each t tried.
  for (float t : {0.0f, 0.25f, 1.0f}) {
    ASSERT_TRUE(out.lerp(a, b, t));
    EXPECT_EQ(
        kv::unsetCount(out.position) + kv::unsetCount(out.rotation) + kv::unsetCount(out.scale), 10)
        << t;
  }
  // At t = 0.25, position.x = 1 + 0.25·(5 − 1) = 2, z = 3 + 0.25·(11 − 3) = 5 and scale.x = 1 +
  // 0.25·2 = 1.5. The rotations have dot 0, so the angle is π/2 and z = sin(π/8)/sin(π/2).
  place(a), place(b);
  b.position = {5, kInf, 11};
  b.scale.x = 3;
  b.rotation = {0, 0, 1, 0};
  ASSERT_TRUE(out.lerp(a, b, 0.25f));
  EXPECT_EQ(out.position.x, 2.0f);
  EXPECT_TRUE(kv::isUnset(out.position.y)) << "unset at one end";
  EXPECT_EQ(out.position.z, 5.0f);
  EXPECT_EQ(out.scale.x, 1.5f);
  EXPECT_NEAR(out.rotation.z, std::sin(0.25f * 3.14159265f / 2), 1e-6f);
  // Set on out before lerping again, to show that lerp writes only position, rotation and scale.
  out.mask = 9;
  out.transformFlags = 0x13;
  ASSERT_TRUE(out.lerp(a, b, 0.5f));
  EXPECT_EQ(out.mask, 9u) << "nothing else changes";
  EXPECT_EQ(out.transformFlags, 0x13u);
}

// slerp against a double-precision model of the same steps.
ku::quatf modelSlerp(ku::quatf a, ku::quatf b, double t) {
  // The dot product is taken in double, so the model's own rounding stays well below the 2e-6
  // tolerance used against the float slerp.
  double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
  // A negative dot flips b, so both branches follow the shorter arc. For example, dot −0.8 becomes
  // 0.8.
  double s = d < 0 ? -1 : 1;
  d *= s;
  double wa, wb;
  if (d >= 0.95) {
    wa = 1 - t, wb = t;
  } else {
    const double theta = std::acos(d);
    wa = std::sin((1 - t) * theta) / std::sin(theta), wb = std::sin(t * theta) / std::sin(theta);
  }
  double r[4] = {a.x * wa + s * b.x * wb, a.y * wa + s * b.y * wb, a.z * wa + s * b.z * wb,
                 a.w * wa + s * b.w * wb};
  const double n = d >= 0.95 ? std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]) : 1;
  return {float(r[0] / n), float(r[1] / n), float(r[2] / n), float(r[3] / n)};
}

TEST(Slerp, FollowsTheShorterArcOnBothBranches) {
  const ku::quatf a = {0, 0, 0, 1};
  // Dot products 0, 0.94 and 0.96 (either side of the switch to the blend), negative ones.
  const ku::quatf cases[] = {{0, 0, 1, 0},
                             {0, std::sqrt(1 - 0.94f * 0.94f), 0, 0.94f},
                             {0, 0.28f, 0, 0.96f},
                             {0, 0, -0.6f, -0.8f},
                             {0.5f, 0.5f, 0.5f, -0.5f}};
  for (const ku::quatf& b : cases) {
    for (float t : {0.0f, 0.3f, 1.0f, -0.5f, 1.5f}) {
      const ku::quatf got = kv::slerp(a, b, t), want = modelSlerp(a, b, t);
      EXPECT_NEAR(got.x, want.x, 2e-6f);
      EXPECT_NEAR(got.y, want.y, 2e-6f);
      EXPECT_NEAR(got.z, want.z, 2e-6f);
      EXPECT_NEAR(got.w, want.w, 2e-6f);
    }
    const ku::quatf end = kv::slerp(a, b, 1);
    const float dot = end.x * b.x + end.y * b.y + end.z * b.z + end.w * b.w;
    // For the negative-dot cases, t = 1 yields −b because of the flip, hence the absolute value.
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << "t = 1 gives b up to sign";
  }
}

TEST(Transform, ChecksumCoversThePlacementOnly) {
  kv::Transform t;
  place(t);
  EXPECT_EQ(t.transformChecksum(), 11773411327u);
  // None of these fields enter the checksum: not tag, order, matrices, path, id or properties.
  t.tag = 1, t.order = 2, t.matrixA.m[1][1] = 3, t.path = "/x", t.id = 4;
  t.properties.emplace_back().setInt(1);
  EXPECT_EQ(t.transformChecksum(), 11773411327u);
  t.extraInt0 = -1;
  // −1 read as an unsigned 32-bit word is 0xFFFFFFFF, and the checksum rises by exactly that, so
  // extraInt0 enters as one summed word.
  EXPECT_EQ(t.transformChecksum(), 11773411327u + 0xFFFFFFFFu);
  EXPECT_EQ(kv::Transform().transformChecksum(), 0x5FAFFFFFFu);
  EXPECT_EQ(kv::Camera().transformChecksum(), 0x6FAFFFFFEu);
  EXPECT_EQ(kv::Light().transformChecksum(), 0xA777FFFFCu);
  // The hash of a default transform is 0, even though its checksum is not.
  EXPECT_EQ(kv::Transform().hash(), 0u);
}

// Also fills entityFlags, order, tag and matrixB, which the test checks apart from the wire bytes.
void fillAll(kv::Transform& t) {
  place(t);
  t.path = "/a";
  t.id = 2;
  t.mask = 3;
  t.extraText = "x";
  t.properties.emplace_back().setInt(4);
  t.setupDataFlags();
  t.entityFlags = 0x6;
  t.order = 5;
  t.tag = 6;
  t.matrixB.m[2][3] = 7;
}

TEST(Transform, CloneCopiesEverythingAndClearRestoresTheDefaults) {
  std::shared_ptr<kv::Transform> t = kv::Transform::create();
  fillAll(*t);
  std::shared_ptr<kv::Entity> copy = t->clone();
  auto& c = static_cast<kv::Transform&>(*copy);
  EXPECT_EQ(copy->getType(), kv::Entity::kTransform);
  EXPECT_EQ(wireOf(c), wireOf(*t));
  EXPECT_EQ(c.entityFlags, t->entityFlags);
  EXPECT_EQ(c.order, 5);
  EXPECT_EQ(c.tag, 6u);
  EXPECT_EQ(c.matrixB.m[2][3], 7.0f);

  t->clear();
  EXPECT_EQ(wireOf(*t), wireOf(kv::Transform()));
  EXPECT_EQ(t->order, 0);
  EXPECT_EQ(t->tag, 0u);
  EXPECT_EQ(t->matrixB.m[2][3], 0.0f);
  EXPECT_EQ(t->entityFlags, 0x4u) << "bits 0 and 1 are cleared, the others stay";

  // A plain Entity also clones to the same bytes.
  std::shared_ptr<kv::Entity> plain = kv::Entity::create();
  plain->path = "/e";
  EXPECT_EQ(wireOf(*plain->clone()), wireOf(*plain));
}

// A root path starts with '/' and has no second '/'. "/" alone counts, while "", "a", "a/" and
// "//" do not.
TEST(Entity, IsRootMeansOneLevelDeep) {
  const struct {
    const char* path;
    bool root;
  } cases[] = {{"/a", true}, {"/", true},   {"/a/b", false}, {"", false},
               {"a", false}, {"//", false}, {"a/", false}};
  for (const auto& c : cases) {
    kv::Entity e;
    e.path = c.path;
    EXPECT_EQ(e.isRoot(), c.root) << c.path;
  }
}

}  // namespace
