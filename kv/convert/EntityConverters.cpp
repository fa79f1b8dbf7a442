/*
 * Builds the ordered converter list from the target's handedness and scale factor. The inverted
 * list keeps the same order, which works on positions because scaling, mirroring X and turning
 * about X commute.
 */
#include "kv/convert/EntityConverters.h"

#include <cmath>

namespace kv {

namespace {

constexpr int32_t kRight = 1;
constexpr int32_t kLeftZUp = 2;
constexpr int32_t kRightZUp = 3;

bool positiveFinite(float value) { return std::isfinite(value) && value > 0.0f; }

template <class Converter>
void appendCopies(EntityConverterList& list, int count) {
  for (int i = 0; i < count; ++i) list.push_back(std::make_shared<Converter>());
}

}  // namespace

EntityConverterList createEntityConverters(const ConversionSettings& settings,
                                           const SceneSettings& target, bool invert) {
  const int32_t handedness = target.handedness;
  const float scaleFactor = target.scaleFactor;
  EntityConverterList list;
  // Both directions need a usable factor (a tiny scale factor has an infinite inverse), so
  // that a list and its inverse always match.
  const float inverse = 1.0f / scaleFactor;
  // A scale factor of 100 gives factor 0.01 forward and 100 back.
  if (scaleFactor != 1.0f && positiveFinite(scaleFactor) && positiveFinite(inverse))
    list.push_back(std::make_shared<ScaleConverter>(invert ? scaleFactor : inverse));
  if (handedness == kRight || handedness == kRightZUp)
    list.push_back(std::make_shared<FlipX_HandednessCorrector>());
  if (handedness == kLeftZUp || handedness == kRightZUp) {
    // Four Y/Z swaps with negation give positions back, so three more undo one.
    if (settings.zUpMethod == 0) appendCopies<FlipYZ_ZUpCorrector>(list, invert ? 3 : 1);
    // Eight quarter-turns of a quaternion make 720 degrees and give q back, where four give -q.
    // Positions return after four, so seven more undo one, up to rounding.
    if (settings.zUpMethod == 1) appendCopies<RotateX_ZUpCorrector>(list, invert ? 7 : 1);
  }
  return list;
}

}  // namespace kv
