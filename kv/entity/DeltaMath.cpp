/*
 * Checks the matrices element by element and returns at the first difference that is not below
 * eps.
 */
#include "kv/entity/DeltaMath.h"

namespace kv {

bool nearEqual(const ku::float4x4& a, const ku::float4x4& b, float eps) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The negated test makes a NaN difference fail.
      if (!(std::fabs(a.m[r][c] - b.m[r][c]) < eps)) return false;
    }
  }
  return true;
}

}  // namespace kv
