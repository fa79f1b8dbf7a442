#include "bridge/scene/TransformChecks.h"

#include <cmath>

namespace {

float dot(const Transform& m, int i, int j) {
  return m[i] * m[j] + m[i + 1] * m[j + 1] + m[i + 2] * m[j + 2];
}

}  // namespace

bool isIdentity(const Transform& m) {
  for (int i = 0; i < 16; ++i) {
    if (!(m[i] == kIdentityTransform[i])) return false;
  }
  return true;
}

bool isOrthogonalBasis(const Transform& m) {
  // Written as "below" so that a NaN dot product fails the test.
  return std::fabs(dot(m, 0, 4)) < 1e-8f && std::fabs(dot(m, 8, 0)) < 1e-8f &&
         std::fabs(dot(m, 8, 4)) < 1e-8f;
}

bool hasExtremeScale(const Transform& m) {
  for (int column : {0, 4, 8}) {
    const float length = std::sqrt(dot(m, column, column));
    if (length < 0.001f || length > 100.0f) return true;  // false for NaN
  }
  return false;
}
