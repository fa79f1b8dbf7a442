/*
 * Serialises a camera animation and manages its key frames by position in the frames vector.
 * toJson writes the entity's own properties first and then the "FrameData" array of each key
 * frame. Frames are addressed by int32 indices that shift down after a removal.
 */
#include "bridge/entity/ZelkAnimationEntity.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "bridge/entity/PropertyJson.h"

nlohmann::json ZelkAnimationEntity::toJson() const {
  nlohmann::json entity;
  setPropertyMembers(*this, entity);
  // Set after the properties, so a property named "FrameData" is overwritten.
  nlohmann::json& frameData = entity["FrameData"] = nlohmann::json::array();
  for (const ZelkAnimationKeyFrame& keyFrame : frames) frameData.push_back(keyFrame.toJson());
  return entity;
}

// Refuses to grow past the largest index an int32 can carry.
std::int32_t ZelkAnimationEntity::addFrame(double time) {
  // Indices travel as int32; a list that long could not be addressed any more.
  if (frames.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("too many key frames");
  // Appended without checking for a frame at the same time, so two frames can share a time; the
  // third frame added gets index 2.
  frames.emplace_back(time);
  return static_cast<std::int32_t>(frames.size() - 1);
}

std::int32_t ZelkAnimationEntity::findFrame(double time) const {
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (std::fabs(frames[i].time - time) < kFrameTimeTolerance) return static_cast<std::int32_t>(i);
  return -1;
}

ZelkAnimationKeyFrame* ZelkAnimationEntity::frame(std::int32_t index) {
  // Valid indices run from 0 to the frame count minus one.
  if (index < 0 || static_cast<std::size_t>(index) >= frames.size()) return nullptr;
  return &frames[static_cast<std::size_t>(index)];
}

bool ZelkAnimationEntity::removeFrame(std::int32_t index) {
  // Reuses frame() for the bounds test, so both refuse exactly the same indices.
  if (frame(index) == nullptr) return false;
  frames.erase(frames.begin() + index);
  return true;
}

void ZelkAnimationEntity::clearFrameProperties() {
  for (ZelkAnimationKeyFrame& keyFrame : frames) keyFrame.clearProperties();
}

void ZelkAnimationEntity::removeFrameProperty(const std::u16string& name) {
  for (ZelkAnimationKeyFrame& keyFrame : frames) keyFrame.removeProperty(name);
}
