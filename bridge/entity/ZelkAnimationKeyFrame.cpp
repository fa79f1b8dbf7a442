/*
 * Builds a key frame's JSON: the time under "T", then each double property as an array of objects
 * of five fields. A property of 12 doubles gives two objects, and its last 2 doubles are dropped.
 */
#include "bridge/entity/ZelkAnimationKeyFrame.h"

#include <cstring>
#include <stdexcept>

#include "bridge/entity/PropertyJson.h"

namespace {
constexpr std::size_t kDoublesPerValue = 5;
}

nlohmann::json ZelkAnimationKeyFrame::toJson() const {
  nlohmann::json frame;
  frame["T"] = time;
  for (const auto& [key, property] : properties()) {
    if (property.type != PT_DOUBLE) continue;
    const std::size_t groups = property.count() / kDoublesPerValue;
    if (groups == 0) continue;
    const std::string name = propertyKeyText(property);
    // Checked before anything is written under the name, so the time is never overwritten.
    if (name == "T")
      throw std::invalid_argument(
          "camera animation key frame property \"T\" collides with the key frame time");
    nlohmann::json& values = frame[name];
    for (std::size_t g = 0; g < groups; ++g) {
      double d[kDoublesPerValue];
      // memcpy because the bytes need not be aligned for double. Each group is 40 bytes, so group
      // g starts at byte 40g.
      std::memcpy(d, property.data.data() + g * sizeof d, sizeof d);
      values.push_back({{"V", d[0]}, {"LT", d[1]}, {"LV", d[2]}, {"RT", d[3]}, {"RV", d[4]}});
    }
  }
  return frame;
}
