// The coordinate settings of a scene: which way its axes point and the size of its unit.
// Wire: int32 handedness, f32 scaleFactor.
#pragma once

#include <cstdint>

namespace kv {

struct SceneSettings {
  // The host's coordinate system: 0 left-handed, 1 right-handed, 2 left-handed with Z up,
  // 3 right-handed with Z up.
  int32_t handedness = 0;
  // Factor applied to the scene's lengths; 1 keeps them as they are.
  float scaleFactor = 1.0f;
};

}  // namespace kv
