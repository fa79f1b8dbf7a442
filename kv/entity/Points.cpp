/*
 * Implements the point-set block on top of Transform; each override runs the Transform step first
 * and stops when it returns false. forEachArray gives one order of the six arrays to serialize,
 * deserialize, detach, setupDataFlags, clear, hash and checksum. compare serves strip, which also
 * empties equal arrays, and diff, which only sets flags; merge then refills empty arrays from the
 * base. lerp blends array by array through blendArray and recomputes the bounds, and clone shares
 * every array as a view unless asked to detach.
 */
#include "kv/entity/Points.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kv/entity/GeometryArrays.h"
#include "kv/entity/Slerp.h"
#include "kv/wire/Arrays.h"
#include "kv/wire/ChunkedKernels.h"
#include "kv/wire/Pool.h"
#include "kv/wire/Primitives.h"

namespace kv {

template <class Self, class Fn>
void Points::forEachArray(Self& self, Fn&& fn) {
  // This order is the wire order, so serialize and deserialize must both go through this one list.
  fn(self.points, kHasPoints);
  fn(self.rotations, kHasRotations);
  fn(self.pointsFloat3A, kHasFloat3A);
  fn(self.pointsFloat4, kHasFloat4);
  fn(self.pointsFloat3B, kHasFloat3B);
  fn(self.ids, kHasIds);
}

std::shared_ptr<Points> Points::create() { return createPooled<Points>(); }

uint32_t Points::getType() const { return kPoints; }

bool Points::isGeometry() const { return true; }

void Points::serialize(std::ostream& out) const {
  Transform::serialize(out);
  writeU32(out, pointsFlags);
  if ((pointsFlags & kUnchanged) != 0) return;
  forEachArray(*this, [&](const auto& array, uint32_t bit) {
    if ((pointsFlags & bit) != 0) writeArray(out, array);
  });
  if ((pointsFlags & kHasBounds) != 0) {
    writeValue(out, boundsCenter);
    writeValue(out, boundsSize);
  }
}

void Points::deserialize(std::istream& in) {
  Transform::deserialize(in);
  readValue(in, pointsFlags);
  if ((pointsFlags & kUnchanged) != 0) return;
  forEachArray(*this, [&](auto& array, uint32_t bit) {
    // Arrays whose bit is clear are not read and keep their old contents.
    if ((pointsFlags & bit) != 0) readArray(in, array);
  });
  if ((pointsFlags & kHasBounds) != 0) {
    readValue(in, boundsCenter);
    readValue(in, boundsSize);
  }
}

void Points::detach() {
  Transform::detach();
  forEachArray(*this, [](auto& array, uint32_t) { array.detach(); });
}

void Points::setupDataFlags() {
  Transform::setupDataFlags();
  forEachArray(*this,
               [&](const auto& array, uint32_t bit) { setFlag(pointsFlags, bit, !array.empty()); });
  const float bounds[] = {boundsCenter.x, boundsCenter.y, boundsCenter.z,
                          boundsSize.x,   boundsSize.y,   boundsSize.z};
  bool any = false;
  // The box is sent only when one of the six components is nonzero; an all-zero box is not sent,
  // and deserialize then leaves the receiver's bounds as they were.
  for (float b : bounds) any = any || b != 0.0f;
  setFlag(pointsFlags, kHasBounds, any);
}

bool Points::isUnchanged() const {
  return Transform::isUnchanged() && (pointsFlags & kUnchanged) != 0;
}

bool Points::isTopologyUnchanged() const { return (pointsFlags & kTopologyUnchanged) != 0; }

void Points::compare(const Points& a, const Points& b, bool emptyEqualArrays) {
  const bool idsEqual = a.ids == b.ids;
  // Topology counts as unchanged on byte-equal ids and equal point counts; the positions
  // themselves may still differ.
  setFlag(pointsFlags, kTopologyUnchanged, idsEqual && a.points.size() == b.points.size());
  bool allEqual = idsEqual;
  // In strip a is *this, so mine is first: the array is compared first and only then emptied.
  auto check = [&](auto& mine, const auto& first, const auto& second) {
    const bool equal = nearEqualArrays(first, second);
    if (equal && emptyEqualArrays) mine.clear();
    allEqual = allEqual && equal;
  };
  check(points, a.points, b.points);
  check(rotations, a.rotations, b.rotations);
  check(pointsFloat3A, a.pointsFloat3A, b.pointsFloat3A);
  check(pointsFloat4, a.pointsFloat4, b.pointsFloat4);
  check(pointsFloat3B, a.pointsFloat3B, b.pointsFloat3B);
  // ids use exact equality, not the tolerance, and are emptied only when it holds.
  if (idsEqual && emptyEqualArrays) ids.clear();
  // Bit 0 needs equal ids and all five float arrays near-equal.
  setFlag(pointsFlags, kUnchanged, allEqual);
}

bool Points::strip(const Entity& base) {
  if (!Transform::strip(base)) return false;
  compare(*this, static_cast<const Points&>(base), true);
  return true;
}

bool Points::diff(const Entity& e1, const Entity& e2) {
  if (!Transform::diff(e1, e2)) return false;
  compare(static_cast<const Points&>(e1), static_cast<const Points&>(e2), false);
  return true;
}

bool Points::merge(const Entity& base) {
  if (!Transform::merge(base)) return false;
  const auto& from = static_cast<const Points&>(base);
  const bool all = (pointsFlags & kUnchanged) != 0;
  // Under bit 0 every array becomes a view of the base's; otherwise only the arrays that arrived
  // empty do.
  auto take = [all](auto& mine, const auto& theirs) {
    if (all || mine.empty()) share(mine, theirs);
  };
  take(points, from.points);
  take(rotations, from.rotations);
  take(pointsFloat3A, from.pointsFloat3A);
  take(pointsFloat4, from.pointsFloat4);
  take(pointsFloat3B, from.pointsFloat3B);
  take(ids, from.ids);
  return true;
}

bool Points::lerp(const Entity& e1, const Entity& e2, float t) {
  if (!Transform::lerp(e1, e2, t)) return false;
  const auto& a = static_cast<const Points&>(e1);
  const auto& b = static_cast<const Points&>(e2);
  // ids compare by value with ==, so the same ids in another order make lerp refuse.
  if (a.points.size() != b.points.size() || !(a.ids == b.ids)) return false;
  // One generic kernel serves the float3 and float4 arrays; n comes from blendArray, which passes
  // a's count.
  auto linear = [t](auto* to, const auto* x, const auto* y, size_t n) { kv::lerp(to, x, y, n, t); };
  blendArray(points, a.points, b.points, linear);
  blendArray(rotations, a.rotations, b.rotations,
             [t](ku::quatf* to, const ku::quatf* x, const ku::quatf* y, size_t n) {
               // Rotations go element by element through slerp, never linearly, so each result
               // follows the shorter arc.
               for (size_t i = 0; i < n; ++i) to[i] = slerp(x[i], y[i], t);
             });
  blendArray(pointsFloat3A, a.pointsFloat3A, b.pointsFloat3A, linear);
  blendArray(pointsFloat4, a.pointsFloat4, b.pointsFloat4, linear);
  blendArray(pointsFloat3B, a.pointsFloat3B, b.pointsFloat3B, linear);
  // The box follows the blended positions, not a blend of the two boxes.
  updateBounds();
  return true;
}

void Points::updateBounds() {
  ku::float3 lo = {0, 0, 0}, hi = {0, 0, 0};
  kv::minMax(points.data(), points.size(), lo, hi);
  // Example: points (1,2,3) and (-1,0,5) give lo (-1,0,3) and hi (1,2,5), so center (0,1,4) and
  // size (2,2,2).
  boundsCenter = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  boundsSize = {std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y), std::fabs(hi.z - lo.z)};
}

void Points::clear() {
  Transform::clear();
  // Flags go to 0, not to a default set as in Transform and Light.
  pointsFlags = 0;
  forEachArray(*this, [](auto& array, uint32_t) { array.clear(); });
  boundsCenter = {0, 0, 0};
  boundsSize = {0, 0, 0};
}

uint64_t Points::hash() const {
  uint64_t sum = 0;
  // The sum wraps modulo 2^64; flags and bounds are left out.
  forEachArray(*this, [&](const auto& array, uint32_t) { sum += tailHash(array); });
  return sum;
}

uint64_t Points::geometryChecksum() const {
  uint64_t sum = 0;
  forEachArray(*this, [&](const auto& array, uint32_t) { sum += checksumOf(array); });
  return sum;
}

uint64_t Points::vertexCount() const { return points.size(); }

std::shared_ptr<Entity> Points::clone(bool detach) const {
  std::shared_ptr<Points> copy = create();
  copyTransformPart(*copy);
  copy->pointsFlags = pointsFlags;
  copy->boundsCenter = boundsCenter;
  copy->boundsSize = boundsSize;
  // Views of this entity's arrays with no element copy; detach below copies them.
  share(copy->points, points);
  share(copy->rotations, rotations);
  share(copy->pointsFloat3A, pointsFloat3A);
  share(copy->pointsFloat4, pointsFloat4);
  share(copy->pointsFloat3B, pointsFloat3B);
  share(copy->ids, ids);
  if (detach) copy->detach();
  return copy;
}

}  // namespace kv
