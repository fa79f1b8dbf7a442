#pragma once
// One key-frame value with its two tangents. Key frames store the five doubles in this
// order, so the field order is part of the stored data.
struct ZelkAnimProperty {
  double value = 0.0;
  double left_tangent_time = 1.0;
  double left_tangent_value = 1.0;
  double right_tangent_time = 1.0;
  double right_tangent_value = 1.0;
};
