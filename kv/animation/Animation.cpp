/*
 * Reads and writes one entity's animation, and hands each curve its own serialize, deserialize,
 * detach, hash and checksum; the results are combined through sumOver.
 */
#include "kv/animation/Animation.h"

#include "kv/wire/PooledList.h"
#include "kv/wire/Primitives.h"

namespace kv {

// Name length, key byte count, data type and flags.
constexpr size_t kMinCurveBytes = 16;

std::shared_ptr<Animation> Animation::create() { return createPooled<Animation>(); }

void Animation::serialize(std::ostream& out) const {
  // This order must match deserialize: entity type, then path, then curves.
  writeI32(out, entityType);
  writeString(out, path);
  writePooledList(out, curves,
                  [](std::ostream& o, const AnimationCurve& curve) { curve.serialize(o); });
}

void Animation::deserialize(std::istream& in) {
  readValue(in, entityType);
  readString(in, path);
  // kMinCurveBytes is 16: four 4-byte fields are the least one curve takes on the wire.
  readPooledList(in, curves, kMinCurveBytes,
                 [](std::istream& i, AnimationCurve& curve) { curve.deserialize(i); });
}

void Animation::clear() {
  entityType = 0;
  path.clear();
  curves.clear();
}

void Animation::detach() {
  for (const auto& curve : curves) {
    // Null entries are skipped, so a list with gaps can still be detached.
    if (curve != nullptr) curve->detach();
  }
}

uint64_t Animation::hash() const {
  return sumOver(curves, [](const AnimationCurve& curve) { return curve.hash(); });
}

uint64_t Animation::checksum() const {
  return sumOver(curves, [](const AnimationCurve& curve) { return curve.checksum(); });
}

}  // namespace kv
