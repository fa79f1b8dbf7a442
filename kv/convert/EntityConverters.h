// The list of converters that takes a producer's entities and animations to target
// settings, and back.
//
// In list order: a ScaleConverter, when the target's scale factor is positive, finite and
// not 1 (factor 1 / scaleFactor, or scaleFactor itself to go back); a
// FlipX_HandednessCorrector for the right-handed targets (handedness 1 and 3); for the Z-up
// targets (2 and 3) one FlipYZ_ZUpCorrector (zUpMethod 0) or one RotateX_ZUpCorrector
// (zUpMethod 1), or to go back three, respectively seven, of them; any other zUpMethod adds
// none. A scale factor that is zero, negative, infinite or not a number, or whose inverse is
// infinite, adds no scale in either direction: it could only collapse or turn over the
// scene, or fill it with NaN.
//
// Running a list and then the list built with `invert` gives the original values back, up
// to float rounding (rotations up to their sign).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kv/convert/EntityConverter.h"
#include "kv/convert/HandednessCorrector.h"
#include "kv/convert/ScaleConverter.h"
#include "kv/convert/ZUpCorrectors.h"
#include "kv/scene/SceneSettings.h"

namespace kv {

// How the caller converts, beside the target settings. Only zUpMethod is read here: 0 turns
// Z up to Y up by FlipYZ_ZUpCorrector, 1 by RotateX_ZUpCorrector. The other fields are
// carried for the caller; the defaults are the values the bridge passes.
struct ConversionSettings {
  int32_t conversionInt0 = 0;
  int32_t conversionInt1 = -1;
  int32_t conversionInt2 = 4;
  int32_t zUpMethod = 0;
  std::shared_ptr<void> conversionData;
};

using EntityConverterList = std::vector<std::shared_ptr<EntityConverter>>;

// The list that takes data to `target` (handedness 0 Left, 1 Right, 2 LeftZUp, 3 RightZUp,
// and its scale factor), or with `invert` back from it.
EntityConverterList createEntityConverters(const ConversionSettings& settings,
                                           const SceneSettings& target, bool invert);

}  // namespace kv
