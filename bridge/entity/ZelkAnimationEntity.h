#pragma once
// A named camera animation: free-form properties and key frames in order of addition.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/entity/IJsonable.h"
#include "bridge/entity/ZelkAnimationKeyFrame.h"
#include "bridge/entity/ZelkEntity.h"

class ZelkAnimationEntity : public IJsonable, public ZelkEntity {
public:
  // Two key-frame times closer than this are the same frame. The tolerance is absolute, so
  // from a time of 1.0 up only an exact match is found.
  static constexpr double kFrameTimeTolerance = 2.220446049250313e-16;

  // The properties as record members (see setPropertyMembers), then "FrameData": every key
  // frame's JSON in list order (an empty array without frames), replacing a property of that
  // name. Throws std::invalid_argument when a key frame does (see ZelkAnimationKeyFrame).
  nlohmann::json toJson() const override;

  // Appends a key frame at `time` with no properties; returns its index.
  std::int32_t addFrame(double time);
  // Index of the first key frame whose time differs from `time` by less than
  // kFrameTimeTolerance; -1 when none does.
  std::int32_t findFrame(double time) const;
  // The key frame at `index`; null for a negative index or one not below the frame count.
  ZelkAnimationKeyFrame* frame(std::int32_t index);
  // Removes the key frame at `index` (the later ones move up); false, changing nothing, for an
  // index that frame() would refuse.
  bool removeFrame(std::int32_t index);
  // clearProperties and removeProperty(name) on every key frame; the entity's own properties
  // stay.
  void clearFrameProperties();
  void removeFrameProperty(const std::u16string& name);

  std::vector<ZelkAnimationKeyFrame> frames;
};
