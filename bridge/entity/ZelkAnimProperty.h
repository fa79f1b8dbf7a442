#pragma once
// One key-frame value with its two tangents. Key frames store the five doubles in this
// order, so the field order is part of the stored data.
#include <span>
#include <vector>

struct ZelkAnimProperty {
  double value = 0.0;
  double left_tangent_time = 1.0;
  double left_tangent_value = 1.0;
  double right_tangent_time = 1.0;
  double right_tangent_value = 1.0;
};

// The five doubles of each value in field order, values in order: what a key frame stores
// for a list of values.
inline std::vector<double> animPropertyDoubles(std::span<const ZelkAnimProperty> values) {
  std::vector<double> doubles;
  doubles.reserve(values.size() * 5);
  for (const ZelkAnimProperty& v : values)
    doubles.insert(doubles.end(), {v.value, v.left_tangent_time, v.left_tangent_value,
                                   v.right_tangent_time, v.right_tangent_value});
  return doubles;
}
