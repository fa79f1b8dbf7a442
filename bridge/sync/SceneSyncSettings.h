#pragma once
// A session's scene-sync coordinate settings: the unit scale, handedness and face winding the
// host script gave, and the list of converters built from them that would take the host's
// entities to the scene-sync model's coordinates. Nothing applies the list yet: it is kept for
// the scene-sync send path.
#include <cstdint>

#include "bridge/base/ZelkEnums.h"
#include "kv/convert/EntityConverters.h"
#include "kv/scene/SceneSettings.h"

class SceneSyncSettings {
public:
  // Replaces all three: the scale factor becomes 100 / `scale` in float (a scale of 0 gives
  // +infinity, and no error), the handedness and winding are stored, and the converter list
  // is rebuilt for them (kv::createEntityConverters with zUpMethod 0, not inverted), the old
  // converters released. A scale factor that is not positive and finite adds no scale
  // converter.
  void setSceneSettings(float scale, Handness handedness, FaceClockwise winding);

  // The winding as its number: 0 CCW (until the first setSceneSettings), 1 CW.
  std::int32_t faceClockwise() const { return static_cast<std::int32_t>(winding_); }
  // {0, 1.0} until the first setSceneSettings.
  const kv::SceneSettings& sceneSettings() const { return sceneSettings_; }
  // Empty until the first setSceneSettings.
  const kv::EntityConverterList& converters() const { return entityConverters_; }

private:
  kv::SceneSettings sceneSettings_;
  FaceClockwise winding_ = FaceClockwise::CCW;
  kv::EntityConverterList entityConverters_;
};
