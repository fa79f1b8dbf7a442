// A curve: a transform with a list of splines (CurveSpline.h).
//
// Wire form, after the transform part and whatever its bit 0 says: u32 number of splines,
// then each spline. A curve has no flags word of its own: setupDataFlags, strip, merge, diff
// and lerp act on its transform part only, and it is never unchanged as a whole.
//
// Splines are shared records of their own pool. A clone gets splines of its own whose arrays
// view this curve's until written or detached; detach copies every viewed array of every
// spline. Empty entries of the list are skipped by the writer, the hash and the checksum.
#pragma once

#include <memory>
#include <vector>

#include "kv/entity/CurveSpline.h"
#include "kv/entity/Transform.h"

namespace kv {

class Curve : public Transform {
public:
  static std::shared_ptr<Curve> create();

  uint32_t getType() const override;
  bool isGeometry() const override;
  void serialize(std::ostream& out) const override;
  // Each spline is read into a fresh pooled spline; those replaced go back to the pool.
  void deserialize(std::istream& in) override;
  void detach() override;
  bool isUnchanged() const override;
  void clear() override;
  uint64_t hash() const override;
  uint64_t geometryChecksum() const override;
  std::shared_ptr<Entity> clone(bool detach = false) const override;

  std::vector<std::shared_ptr<CurveSpline>> splines;
};

}  // namespace kv
