#include "bridge/sync/SceneSyncSettings.h"

void SceneSyncSettings::setSceneSettings(float scale, Handness handedness, FaceClockwise winding) {
  sceneSettings_.scaleFactor = 100.0f / scale;
  sceneSettings_.handedness = static_cast<std::int32_t>(handedness);
  winding_ = winding;
  const kv::ConversionSettings conversion;  // zUpMethod 0: Z up turned by swapping Y and Z
  entityConverters_ = kv::createEntityConverters(conversion, sceneSettings_, false);
}
