// The tests that decide whether an instance's matrix is baked into a mesh copy.
#include <gtest/gtest.h>

#include <limits>

#include "tests/bridge/scene/SceneFixtures.h"

namespace {

using namespace scene_fixtures;

// A quiet NaN goes into one case as an axis entry and into another as a translation entry; the
// table expects different classifier results for the two.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Takes the matrix by value, so the shared fixture matrices stay untouched and each case gets its
// own copy with one of the 16 entries replaced.
Transform with(Transform t, int index, float value) {
  t[index] = value;
  return t;
}

// One row gives a matrix and the expected answers of the three classifiers; name becomes the
// test-name suffix.
struct CheckCase {
  const char* name;
  Transform m;
  bool identity, orthogonal, extreme;
};

// The boundaries shown: scale 0.001 and 100 are not extreme, while 0.0005 and 150 are. -0 counts
// as identity. The all-zero matrix counts as orthogonal and extreme.
const CheckCase kCases[] = {
    {"identity", kIdentityTransform, true, true, false},
    {"negative_zero_is_identity", with(kIdentityTransform, 1, -0.0f), true, true, false},
    {"translation", translation(5, 0, 0), false, true, false},
    {"rotation_z90", rotationZ90(), false, true, false},
    {"rotation_scale_2", rotationZ90(2), false, true, false},
    {"rotation_scale_200", rotationZ90(200), false, true, true},
    {"shear", with(kIdentityTransform, 4, 0.5f), false, false, false},
    {"scale_0_0005", scaling(0.0005f), false, true, true},
    {"scale_0_001", scaling(0.001f), false, true, false},
    {"scale_100", scaling(100), false, true, false},
    {"scale_150", scaling(150), false, true, true},
    {"one_long_axis", with(kIdentityTransform, 10, 101), false, true, true},
    {"all_zero", Transform{}, false, true, true},
    {"nan_in_axis", with(kIdentityTransform, 1, kNaN), false, false, false},
    {"nan_in_translation", with(kIdentityTransform, 12, kNaN), false, true, false},
};

class TransformChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TransformChecks, ClassifiesMatrix) {
  const CheckCase& c = GetParam();
  EXPECT_EQ(isIdentity(c.m), c.identity);
  EXPECT_EQ(isOrthogonalBasis(c.m), c.orthogonal);
  EXPECT_EQ(hasExtremeScale(c.m), c.extreme);
}

// Generated test names must be identifiers, so case names use underscores, as in scale_0_0005.
INSTANTIATE_TEST_SUITE_P(Matrices, TransformChecks, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
