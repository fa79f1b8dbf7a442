/*
 * Implements the curve as a transform part plus a list of pooled splines. Serialisation, detach,
 * the hash and the checksum each walk the list and skip null entries. clone builds fresh splines
 * whose arrays share the source's.
 */
#include "kv/entity/Curve.h"

#include "kv/entity/GeometryArrays.h"
#include "kv/wire/Pool.h"
#include "kv/wire/PooledList.h"

namespace kv {

std::shared_ptr<Curve> Curve::create() { return createPooled<Curve>(); }

uint32_t Curve::getType() const { return kCurve; }

bool Curve::isGeometry() const { return true; }

void Curve::serialize(std::ostream& out) const {
  Transform::serialize(out);
  writePooledList(out, splines,
                  [](std::ostream& o, const CurveSpline& spline) { spline.serialize(o); });
}

void Curve::deserialize(std::istream& in) {
  Transform::deserialize(in);
  // Each entry is made with CurveSpline::create and filled by the spline's own reader; 16 bytes is
  // a spline's minimum wire size.
  readPooledList(in, splines, CurveSpline::kMinWireBytes, CurveSpline::create,
                 [](std::istream& i, CurveSpline& spline) { spline.deserialize(i); });
}

void Curve::detach() {
  Transform::detach();
  for (const auto& spline : splines) {
    if (spline != nullptr) spline->detach();
  }
}

// Returning false means a curve is always handled as changed as a whole, even when its transform
// part is marked unchanged.
bool Curve::isUnchanged() const { return false; }

void Curve::clear() {
  Transform::clear();
  splines.clear();
}

uint64_t Curve::hash() const {
  uint64_t sum = 0;
  // The sum is additive, so reordering the splines gives the same hash; null entries add 0.
  for (const auto& spline : splines) sum += spline != nullptr ? spline->hash() : 0;
  return sum;
}

uint64_t Curve::geometryChecksum() const {
  uint64_t sum = 0;
  for (const auto& spline : splines) sum += spline != nullptr ? spline->checksum() : 0;
  return sum;
}

std::shared_ptr<Entity> Curve::clone(bool detach) const {
  std::shared_ptr<Curve> copy = create();
  copyTransformPart(*copy);
  copy->splines.reserve(splines.size());
  for (const auto& spline : splines) {
    // Null entries are dropped, so a clone's list can be shorter than the source's.
    if (spline == nullptr) continue;
    std::shared_ptr<CurveSpline> own = CurveSpline::create();
    share(own->points0, spline->points0);
    share(own->points1, spline->points1);
    share(own->points2, spline->points2);
    own->splineFlag = spline->splineFlag;
    copy->splines.push_back(std::move(own));
  }
  if (detach) copy->detach();
  return copy;
}

}  // namespace kv
