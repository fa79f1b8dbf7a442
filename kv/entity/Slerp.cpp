/*
 * Implements slerp as Slerp.h describes, choosing the normalised linear blend or the sine-weighted
 * formula by the dot product.
 */
#include "kv/entity/Slerp.h"

#include <cmath>

namespace kv {

ku::quatf slerp(const ku::quatf& a, const ku::quatf& b0, float t) {
  ku::quatf b = b0;
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // Written as !(d >= 0) so a NaN dot product also negates b.
  if (!(d >= 0.0f)) {
    d = -d;
    b = {-b.x, -b.y, -b.z, -b.w};
  }
  ku::quatf r;
  // Here sin(theta) nears 0, and the linear branch avoids dividing by it.
  if (d >= 0.95f) {
    r = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
         a.w + (b.w - a.w) * t};
    const float inv = 1.0f / std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return {r.x * inv, r.y * inv, r.z * inv, r.w * inv};
  }
  const float theta = std::acos(d);
  const float wa = std::sin((1.0f - t) * theta);
  const float wb = std::sin(t * theta);
  const float inv = 1.0f / std::sin(theta);
  return {(a.x * wa + b.x * wb) * inv, (a.y * wa + b.y * wb) * inv, (a.z * wa + b.z * wb) * inv,
          (a.w * wa + b.w * wb) * inv};
}

}  // namespace kv
