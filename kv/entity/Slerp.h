// Spherical interpolation of rotation quaternions, in float32.
//
// Along the shorter arc (b is negated when the dot product is not at least 0); when the two
// are within acos(0.95) of each other, a normalised linear blend instead, which also covers
// b = -a (the dot product is then 1 after negation, and the blend returns a for every t).
#pragma once

#include "ku/types.h"

namespace kv {

ku::quatf slerp(const ku::quatf& a, const ku::quatf& b, float t);

}  // namespace kv
