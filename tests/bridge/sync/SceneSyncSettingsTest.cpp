// Scene settings and the converter list they give: the factor 100 / scale, the handedness's
// mirror and Z-up turn, and scales that must not give a scale converter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bridge/sync/SceneSyncSettings.h"

namespace {

// A converter list as text: "scale 0.02", "mirror X", "swap YZ", "turn X".
std::vector<std::string> describe(const kv::EntityConverterList& list) {
  std::vector<std::string> out;
  for (const auto& converter : list) {
    if (const auto* scale = dynamic_cast<const kv::ScaleConverter*>(converter.get())) {
      out.push_back("scale " + std::to_string(scale->factor));
    } else if (dynamic_cast<const kv::FlipX_HandednessCorrector*>(converter.get())) {
      out.push_back("mirror X");
    } else if (dynamic_cast<const kv::FlipYZ_ZUpCorrector*>(converter.get())) {
      out.push_back("swap YZ");
    } else {
      out.push_back("other");
    }
  }
  return out;
}

TEST(SceneSyncSettings, NewSettingsAreLeftHandedUnscaledCounterClockwiseWithoutConverters) {
  const SceneSyncSettings settings;
  EXPECT_EQ(settings.sceneSettings().handedness, 0);
  EXPECT_EQ(settings.sceneSettings().scaleFactor, 1.0f);
  EXPECT_EQ(settings.faceClockwise(), 0);
  EXPECT_TRUE(settings.converters().empty());
}

struct Case {
  float scale;
  Handness handedness;
  FaceClockwise winding;
  std::int32_t storedHandedness;
  float storedFactor;
  std::vector<std::string> converters;
};

TEST(SceneSyncSettings, EachCallStoresAllThreeAndRebuildsTheList) {
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {2.0f, Handness::Right, FaceClockwise::CW, 1, 50.0f, {"scale 0.020000", "mirror X"}},
      {1.0f, Handness::Left, FaceClockwise::CCW, 0, 100.0f, {"scale 0.010000"}},
      {100.0f, Handness::Left, FaceClockwise::CCW, 0, 1.0f, {}},
      {1.0f,
       Handness::RightZUp,
       FaceClockwise::CW,
       3,
       100.0f,
       {"scale 0.010000", "mirror X", "swap YZ"}},
      {100.0f, Handness::LeftZUp, FaceClockwise::CCW, 2, 1.0f, {"swap YZ"}},
      // A scale of 0 stores an infinite factor without an error, but its inverse would
      // collapse the scene to a point: no scale converter.
      {0.0f, Handness::Left, FaceClockwise::CCW, 0, inf, {}},
      // A negative scale would turn the scene inside out: no scale converter either.
      {-2.0f, Handness::Right, FaceClockwise::CCW, 1, -50.0f, {"mirror X"}},
  };
  SceneSyncSettings settings;
  // Each case replaces what the one before it set, the list included.
  for (const Case& c : cases) {
    settings.setSceneSettings(c.scale, c.handedness, c.winding);
    EXPECT_EQ(settings.sceneSettings().handedness, c.storedHandedness) << c.scale;
    EXPECT_EQ(settings.sceneSettings().scaleFactor, c.storedFactor) << c.scale;
    EXPECT_EQ(settings.faceClockwise(), static_cast<std::int32_t>(c.winding)) << c.scale;
    EXPECT_EQ(describe(settings.converters()), c.converters) << c.scale;
  }
}

TEST(SceneSyncSettings, NotANumberScaleStoresNaNAndAddsNoScaleConverter) {
  SceneSyncSettings settings;
  settings.setSceneSettings(std::numeric_limits<float>::quiet_NaN(), Handness::Right,
                            FaceClockwise::CW);
  EXPECT_TRUE(std::isnan(settings.sceneSettings().scaleFactor));
  EXPECT_EQ(describe(settings.converters()), std::vector<std::string>{"mirror X"});
}

TEST(SceneSyncSettings, ANewListReleasesTheOldConverters) {
  SceneSyncSettings settings;
  settings.setSceneSettings(2.0f, Handness::RightZUp, FaceClockwise::CW);
  const std::weak_ptr<kv::EntityConverter> old = settings.converters().front();
  settings.setSceneSettings(100.0f, Handness::Left, FaceClockwise::CCW);
  EXPECT_TRUE(old.expired());
  EXPECT_TRUE(settings.converters().empty());
}

}  // namespace
