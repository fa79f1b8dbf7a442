#pragma once
// One key frame of a camera animation: a time and animated properties.
#include <nlohmann/json.hpp>

#include "bridge/entity/IJsonable.h"
#include "bridge/entity/ZelkEntity.h"

class ZelkAnimationKeyFrame : public IJsonable, public ZelkEntity {
public:
  explicit ZelkAnimationKeyFrame(double time = 0.0) : time(time) {}

  // "T" = the time; then, per PT_DOUBLE property (other tags are skipped), an array with one
  // object {"V","LT","LV","RT","RV"} per five stored doubles (value, left tangent time and
  // value, right tangent time and value). A trailing group of fewer than five doubles and a
  // property without values give nothing. Throws std::invalid_argument when a property that
  // gives a member is keyed "T": the time owns that key.
  nlohmann::json toJson() const override;

  double time;
};
