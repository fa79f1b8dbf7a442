// The engine keeps the scene settings the host script gives and answers for them through its
// own operations.
#include <gtest/gtest.h>

#include "bridge/session/ZelkSync.h"

namespace {

TEST(EngineSceneSettings, TheEngineStoresTheSettingsAndItsOperationsReportThem) {
  ZelkSync engine;
  EXPECT_EQ(engine.faceClockwise(), 0);
  EXPECT_TRUE(engine.converters().empty());
  engine.setSceneSettings(2.0f, Handness::Right, FaceClockwise::CW);
  EXPECT_EQ(engine.sceneSettings().handedness, 1);
  EXPECT_EQ(engine.sceneSettings().scaleFactor, 50.0f);
  EXPECT_EQ(engine.faceClockwise(), 1);
  EXPECT_EQ(engine.converters().size(), 2u);
}

}  // namespace
