/*
 * Implements the transform part that every concrete entity builds on: its wire form, the flag bits
 * a sender derives, near-equality for strip and diff, merging from a base, interpolation, reset,
 * checksum and copying. Each override calls the Entity step first and stops when it returns false;
 * subclasses call these before their own block. forEachFixedField gives the packed write and the
 * two-pass read one order and width for the six fixed-width fields, and sharedCopy gives merge and
 * copyTransformPart property records that view the source.
 */
#include "kv/entity/Transform.h"

#include <cstring>

#include "ku/ku.h"
#include "kv/entity/Slerp.h"
#include "kv/wire/Pool.h"
#include "kv/wire/Primitives.h"

namespace kv {

namespace {

// Records that view the source's data. Built whole, then moved in: assigning record by
// record would keep a stale view that happens to show the source's address.
std::vector<TypedValue> sharedCopy(const std::vector<TypedValue>& from) { return from; }

// fn(bit, field) for the fixed-width optional fields, in wire order.
template <class Self, class Fn>
void forEachFixedField(Self& t, Fn&& fn) {
  // Widths: position 12, rotation 16, scale 12, and mask and the two integers 4 each make 52
  // bytes; with the 4-byte flags word that is kFixedBytes (56), so a wider field here needs a
  // larger buffer.
  fn(Transform::kHasPosition, t.position);
  fn(Transform::kHasRotation, t.rotation);
  fn(Transform::kHasScale, t.scale);
  fn(Transform::kHasMask, t.mask);
  fn(Transform::kHasExtraInt0, t.extraInt0);
  fn(Transform::kHasExtraInt1, t.extraInt1);
}

// Room for all of them and the flags word.
constexpr size_t kFixedBytes = 56;

}  // namespace

std::shared_ptr<Transform> Transform::create() { return createPooled<Transform>(); }

uint32_t Transform::getType() const { return kTransform; }

void Transform::serialize(std::ostream& out) const {
  Entity::serialize(out);
  // The fixed-width fields go out in one write: a scene writes many small transforms.
  char fixed[kFixedBytes];
  // The flags word leads the buffer, so with bit 0 set the single write is just those 4 bytes.
  std::memcpy(fixed, &transformFlags, sizeof transformFlags);
  size_t size = sizeof transformFlags;
  if ((transformFlags & kUnchanged) == 0) {
    forEachFixedField(*this, [&](uint32_t bit, const auto& value) {
      if ((transformFlags & bit) == 0) return;
      std::memcpy(fixed + size, &value, sizeof value);
      size += sizeof value;
    });
  }
  writeBytes(out, fixed, size);
  // The variable-length fields follow the packed block and are skipped, like it, under bit 0.
  if ((transformFlags & kUnchanged) != 0) return;
  if ((transformFlags & kHasExtraText) != 0) writeString(out, extraText);
  if ((transformFlags & kHasProperties) != 0) writeTypedValueList(out, properties);
}

void Transform::deserialize(std::istream& in) {
  Entity::deserialize(in);
  readValue(in, transformFlags);
  // The fields keep their previous values; merge takes them from the base.
  if ((transformFlags & kUnchanged) != 0) return;
  // The fixed-width fields come in one read, as they were written.
  char fixed[kFixedBytes];
  size_t size = 0;
  // First pass: the number of bytes to read, e.g. the default flags 0x0E give 12 + 16 + 12 = 40.
  forEachFixedField(*this, [&](uint32_t bit, const auto& value) {
    size += (transformFlags & bit) != 0 ? sizeof value : 0;
  });
  readExact(in, fixed, size);
  size = 0;
  // Second pass copies the fields out in the same order and widths.
  forEachFixedField(*this, [&](uint32_t bit, auto& value) {
    if ((transformFlags & bit) == 0) return;
    std::memcpy(&value, fixed + size, sizeof value);
    size += sizeof value;
  });
  if ((transformFlags & kHasExtraText) != 0) readString(in, extraText);
  if ((transformFlags & kHasProperties) != 0) readTypedValueList(in, properties);
}

void Transform::detach() {
  // Only property data can be borrowed; the other fields are held by value.
  for (TypedValue& property : properties) property.detach();
}

void Transform::setupDataFlags() {
  Entity::setupDataFlags();
  setFlag(transformFlags, kHasPosition, anySet(position));
  setFlag(transformFlags, kHasRotation, anySet(rotation));
  setFlag(transformFlags, kHasScale, anySet(scale));
  setFlag(transformFlags, kHasMask, mask != kMaskUnset);
  setFlag(transformFlags, kHasExtraText, !extraText.empty());
  setFlag(transformFlags, kHasProperties, !properties.empty());
}

bool Transform::isUnchanged() const { return (transformFlags & kUnchanged) != 0; }

bool Transform::transformPartNearEqual(const Transform& other) const {
  return nearEqualVector(position, other.position) && nearEqualVector(rotation, other.rotation) &&
         nearEqualVector(scale, other.scale) && mask == other.mask &&
         extraInt0 == other.extraInt0 && extraInt1 == other.extraInt1 &&
         extraText == other.extraText && properties == other.properties;
}

bool Transform::strip(const Entity& base) {
  if (!Entity::strip(base)) return false;
  setFlag(transformFlags, kUnchanged, transformPartNearEqual(static_cast<const Transform&>(base)));
  return true;
}

bool Transform::merge(const Entity& base) {
  if (!Entity::merge(base)) return false;
  // Bit 0 clear means the fields came on the wire and stand as read.
  if ((transformFlags & kUnchanged) == 0) return true;
  const auto& from = static_cast<const Transform&>(base);
  position = from.position;
  rotation = from.rotation;
  scale = from.scale;
  mask = from.mask;
  extraInt0 = from.extraInt0;
  extraInt1 = from.extraInt1;
  extraText = from.extraText;
  properties = sharedCopy(from.properties);
  return true;
}

bool Transform::diff(const Entity& e1, const Entity& e2) {
  // diff and lerp also require hasOwnType(e1, e2) before the casts below.
  if (!Entity::diff(e1, e2) || !hasOwnType(e1, e2)) return false;
  const auto& a = static_cast<const Transform&>(e1);
  setFlag(transformFlags, kUnchanged, a.transformPartNearEqual(static_cast<const Transform&>(e2)));
  return true;
}

bool Transform::lerp(const Entity& e1, const Entity& e2, float t) {
  if (!Entity::lerp(e1, e2, t) || !hasOwnType(e1, e2)) return false;
  const auto& a = static_cast<const Transform&>(e1);
  const auto& b = static_cast<const Transform&>(e2);
  position = lerpVectorKeepingUnset(a.position, b.position, t);
  scale = lerpVectorKeepingUnset(a.scale, b.scale, t);
  rotation = allSet(a.rotation) && allSet(b.rotation) ? slerp(a.rotation, b.rotation, t)
                                                      : ku::quatf{kUnset, kUnset, kUnset, kUnset};
  return true;
}

void Transform::clear() {
  Entity::clear();
  // Back to defaults, including order, tag and the matrices, which the wire never carries.
  transformFlags = kDefaultFlags;
  position = {kUnset, kUnset, kUnset};
  rotation = {kUnset, kUnset, kUnset, kUnset};
  scale = {kUnset, kUnset, kUnset};
  mask = kMaskUnset;
  extraInt0 = 0;
  extraInt1 = 0;
  extraText.clear();
  properties.clear();
  order = 0;
  tag = 0;
  matrixA = kIdentity;
  matrixB = kIdentity;
}

uint64_t Transform::transformChecksum() const {
  // The extra integers are zero-extended, so -1 adds 2^32 - 1; the sum wraps modulo 2^64.
  return ku::checksum(&position, sizeof position) + ku::checksum(&rotation, sizeof rotation) +
         ku::checksum(&scale, sizeof scale) + uint64_t(mask) + uint64_t(uint32_t(extraInt0)) +
         uint64_t(uint32_t(extraInt1)) + ku::checksum(extraText.data(), extraText.size());
}

void Transform::copyTransformPart(Transform& to) const {
  copyEntityPart(to);
  // Every field is copied, including those never sent: order, tag and the matrices.
  to.transformFlags = transformFlags;
  to.position = position;
  to.rotation = rotation;
  to.scale = scale;
  to.mask = mask;
  to.extraInt0 = extraInt0;
  to.extraInt1 = extraInt1;
  to.extraText = extraText;
  // A vector built whole by sharedCopy, whose records view this entity's property data.
  to.properties = sharedCopy(properties);
  to.order = order;
  to.tag = tag;
  to.matrixA = matrixA;
  to.matrixB = matrixB;
}

std::shared_ptr<Entity> Transform::clone(bool detach) const {
  std::shared_ptr<Transform> copy = create();
  copyTransformPart(*copy);
  // detach copies the shared property data so that the clone owns it.
  if (detach) copy->detach();
  return copy;
}

}  // namespace kv
