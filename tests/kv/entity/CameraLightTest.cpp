// Camera and light blocks: what setupDataFlags sends, the tolerance of strip, merge and lerp.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/kv/entity/EntityFixtures.h"

namespace {

using namespace kvtest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Expected cameraFlags after one change to a fresh camera: cameraFloat0 to cameraFloat3 are bits 2
// to 5 and are sent only when positive, so −1 and NaN are not. cameraPair0 sets 0x40 when a
// component compares non-zero, so NaN counts and −0 does not. cameraMatrix0 and cameraMatrix1 are
// bits 8 and 9 and count a −0 element.
TEST(Camera, SetupDataFlagsSendsPositiveFloatsAndNonZeroPairsAndMatrices) {
  const struct {
    const char* what;
    std::function<void(kv::Camera&)> set;
    uint32_t flags;
  } cases[] = {
      {"default: the byte only", [](auto&) {}, 0x2},
      {"negative float", [](auto& c) { c.cameraFloat0 = -1; }, 0x2},
      {"NaN float", [](auto& c) { c.cameraFloat0 = kNaN; }, 0x2},
      {"positive float", [](auto& c) { c.cameraFloat0 = 0.5f; }, 0x6},
      {"last float", [](auto& c) { c.cameraFloat3 = 2; }, 0x22},
      {"pair with a NaN",
       [](auto& c) {
         c.cameraPair0 = {kNaN, 0};
       },
       0x42},
      {"pair of -0",
       [](auto& c) {
         c.cameraPair1 = {-0.0f, 0};
       },
       0x2},
      {"identity matrix", [](auto& c) { c.cameraMatrix0 = c.matrixA; }, 0x102},
      {"a -0 element sets the matrix bit", [](auto& c) { c.cameraMatrix1.m[2][1] = -0.0f; }, 0x202},
      {"bits 0, 1 and 10 stay as set", [](auto& c) { c.cameraFlags = 0x401; }, 0x401},
  };
  for (const auto& c : cases) {
    kv::Camera camera;
    c.set(camera);
    camera.setupDataFlags();
    EXPECT_EQ(camera.cameraFlags, c.flags) << c.what;
  }
}

// Light bits: lightInt0 and lightInt1 are bits 1 and 2 and are sent even as 0, one set lightVector
// component sends bit 3, and lightFloat2 = 0 sends bit 6; lightInt2 alone adds nothing, and bit 7
// set by hand survives.
TEST(Light, SetupDataFlagsSendsSetValues) {
  const struct {
    const char* what;
    std::function<void(kv::Light&)> set;
    uint32_t flags;
  } cases[] = {
      {"default: nothing", [](auto&) {}, 0},
      {"integers", [](auto& l) { l.lightInt0 = 0, l.lightInt1 = 4; }, 0x6},
      {"one vector component", [](auto& l) { l.lightVector.w = 1; }, 0x8},
      {"floats", [](auto& l) { l.lightFloat2 = 0; }, 0x40},
      {"lightInt2 only with its bit", [](auto& l) { l.lightInt2 = 5; }, 0},
      {"bit 7 by hand stays", [](auto& l) { l.lightFlags = 0x80; }, 0x80},
  };
  for (const auto& c : cases) {
    kv::Light light;
    c.set(light);
    light.setupDataFlags();
    EXPECT_EQ(light.lightFlags, c.flags) << c.what;
  }
}

TEST(Camera, StripUsesTheToleranceButMatricesMustBeNumbers) {
  const struct {
    const char* what;
    std::function<void(kv::Camera&)> change;
    bool unchanged;
  } cases[] = {
      {"same", [](auto&) {}, true},
      {"pair off by 0.00005", [](auto& c) { c.cameraPair1.x += 0.00005f; }, true},
      {"pair off by 0.0002", [](auto& c) { c.cameraPair1.x += 0.0002f; }, false},
      {"byte", [](auto& c) { c.cameraByte = 1; }, false},
      {"integer", [](auto& c) { c.cameraInt = 3; }, false},
      {"matrix off by 0.00005", [](auto& c) { c.cameraMatrix0.m[3][2] += 0.00005f; }, true},
      {"matrix off by 0.0002", [](auto& c) { c.cameraMatrix0.m[3][2] += 0.0002f; }, false},
  };
  for (const auto& c : cases) {
    kv::Camera base, camera;
    // Both cameras share cameraPair1 = (1, 2), so each case differs in one field only; strip sets
    // bit 0 when the block matches within a tolerance between 0.00005 and 0.0002, while byte and
    // integer must match exactly.
    base.cameraPair1 = camera.cameraPair1 = {1, 2};
    c.change(camera);
    ASSERT_TRUE(camera.strip(base));
    EXPECT_EQ((camera.cameraFlags & 1) != 0, c.unchanged) << c.what;
  }
  // A NaN element differs even from itself; a NaN float does not.
  kv::Camera base, camera;
  // Identical NaN bytes are not enough: strip leaves bit 0 clear, and nearEqual with 1e-4 agrees
  // below.
  base.cameraMatrix1.m[0][0] = camera.cameraMatrix1.m[0][0] = kNaN;
  ASSERT_TRUE(camera.strip(base));
  EXPECT_EQ(camera.cameraFlags & 1, 0u);
  EXPECT_FALSE(kv::nearEqual(base.cameraMatrix1, camera.cameraMatrix1, 1e-4f));
  EXPECT_TRUE(kv::nearEqual(base.cameraMatrix0, camera.cameraMatrix0, 1e-4f));
}

TEST(CameraLight, MergeTakesTheBlockOnlyWhenMarkedUnchanged) {
  kv::Camera baseCamera, camera;
  baseCamera.cameraFloat2 = 3, baseCamera.cameraByte = 4;
  // Without bit 0, merge leaves the block alone, so cameraFloat2 keeps its default 0.
  ASSERT_TRUE(camera.merge(baseCamera));
  EXPECT_EQ(camera.cameraFloat2, 0.0f);
  camera.cameraFlags |= 1;
  // With bit 0 set the whole block comes from the base; flags 3 are bit 0 plus the default bit 1.
  ASSERT_TRUE(camera.merge(baseCamera));
  EXPECT_EQ(camera.cameraFloat2, 3.0f);
  EXPECT_EQ(camera.cameraByte, 4);
  EXPECT_EQ(camera.cameraFlags, 3u);

  kv::Light baseLight, light;
  baseLight.lightInt2 = 8;
  light.lightFlags = 1;
  ASSERT_TRUE(light.merge(baseLight));
  EXPECT_EQ(light.lightInt2, 8);
  EXPECT_FALSE(light.isUnchanged()) << "the transform part is not marked";
  // isUnchanged needs bit 0 of both transformFlags and lightFlags.
  light.transformFlags |= 1;
  EXPECT_TRUE(light.isUnchanged());
}

TEST(CameraLight, LerpInterpolatesFloatsAndKeepsTheRest) {
  kv::Light a, b, out;
  a.lightFloat0 = 4, b.lightFloat0 = 8;
  a.lightInt0 = 1, b.lightInt0 = 2, out.lightInt0 = 3;
  b.lightVector = {1, 2, 3, 4};
  // At t = 0.25, 4 + 0.25 × (8 − 4) = 5; integers take neither end and keep out's 3.
  ASSERT_TRUE(out.lerp(a, b, 0.25f));
  EXPECT_EQ(out.lightFloat0, 5.0f);
  EXPECT_EQ(out.lightInt0, 3);
  EXPECT_TRUE(kv::isUnset(out.lightFloat1)) << "unset at both ends, not NaN";
  EXPECT_TRUE(kv::isUnset(out.lightVector.x)) << "unset at one end";
  kv::Light fresh1, fresh2;
  // Two fresh lights at t = 0 leave every float unset, so setupDataFlags must send none of bits 3
  // to 6.
  ASSERT_TRUE(out.lerp(fresh1, fresh2, 0));
  out.setupDataFlags();
  EXPECT_EQ(out.lightFlags & 0x78, 0u) << "nothing turns into a value to send";

  kv::Camera c1, c2, c;
  c1.cameraFloat1 = 2, c2.cameraFloat1 = 6;
  c1.cameraPair0 = {0, 4};
  c2.cameraByte = 9, c2.cameraInt = 9, c2.cameraMatrix0.m[0][0] = 9;
  // Floats and pairs interpolate, (2 + 6) / 2 = 4 and (4 + 0) / 2 = 2; byte, integer and matrix
  // keep c's defaults 0, −1 and 0 whatever c2 holds.
  ASSERT_TRUE(c.lerp(c1, c2, 0.5f));
  EXPECT_EQ(c.cameraFloat1, 4.0f);
  EXPECT_EQ(c.cameraPair0.y, 2.0f);
  EXPECT_EQ(c.cameraByte, 0);
  EXPECT_EQ(c.cameraInt, -1);
  EXPECT_EQ(c.cameraMatrix0.m[0][0], 0.0f);
}

TEST(CameraLight, CloneKeepsTheClassAndClearTheDefaults) {
  RandomEntities random(3);
  const std::shared_ptr<kv::Entity> cases[][2] = {{random.camera(), kv::Camera::create()},
                                                  {random.light(), kv::Light::create()}};
  for (const auto& [e, fresh] : cases) {
    // The copy must match in class, content and wire form; clear then returns it to a freshly
    // created entity's wire form.
    std::shared_ptr<kv::Entity> copy = e->clone();
    EXPECT_EQ(copy->getType(), e->getType());
    EXPECT_EQ(contentOf(*copy), contentOf(*e));
    EXPECT_EQ(wireOf(*copy), wireOf(*e));
    copy->clear();
    EXPECT_EQ(wireOf(*copy), wireOf(*fresh));
  }
}

}  // namespace
