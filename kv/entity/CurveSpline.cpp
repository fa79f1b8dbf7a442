/*
 * Reads, writes, clears and sums one spline's three point arrays and its flag, always in the order
 * points0, points1, points2, then the flag.
 */
#include "kv/entity/CurveSpline.h"

#include "kv/entity/GeometryArrays.h"
#include "kv/wire/Arrays.h"
#include "kv/wire/Pool.h"
#include "kv/wire/Primitives.h"

namespace kv {

std::shared_ptr<CurveSpline> CurveSpline::create() { return createPooled<CurveSpline>(); }

void CurveSpline::serialize(std::ostream& out) const {
  writeArray(out, points0);
  writeArray(out, points1);
  writeArray(out, points2);
  // The flag is padded to four bytes, which with the three counts makes the 16-byte minimum.
  writeBytePadded(out, splineFlag);
}

void CurveSpline::deserialize(std::istream& in) {
  readArray(in, points0);
  readArray(in, points1);
  readArray(in, points2);
  splineFlag = readBytePadded(in);
}

void CurveSpline::detach() {
  points0.detach();
  points1.detach();
  points2.detach();
}

void CurveSpline::clear() {
  points0.clear();
  points1.clear();
  points2.clear();
  splineFlag = 0;
}

uint64_t CurveSpline::hash() const {
  // The flag adds its plain value to the array terms.
  return tailHash(points0) + tailHash(points1) + tailHash(points2) + splineFlag;
}

uint64_t CurveSpline::checksum() const {
  return checksumOf(points0) + checksumOf(points1) + checksumOf(points2) + splineFlag;
}

}  // namespace kv
