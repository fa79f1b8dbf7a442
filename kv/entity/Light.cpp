/*
 * Implements the light block on top of Transform: each override runs the Transform step first and
 * goes no further when it returns false. forEachBlockField gives serialize and deserialize one
 * field order. setupDataFlags derives the field bits a sender writes, strip and diff set bit 0
 * when the block is near-equal, and merge then copies the block back from the base. clear and
 * clone reuse copyBlock for the seven fields.
 */
#include "kv/entity/Light.h"

#include "ku/ku.h"
#include "kv/wire/Pool.h"
#include "kv/wire/Primitives.h"

namespace kv {

std::shared_ptr<Light> Light::create() { return createPooled<Light>(); }

uint32_t Light::getType() const { return kLight; }

namespace {

// fn(bit, field) for the light block's fields, in wire order.
template <class Self, class Fn>
void forEachBlockField(Self& l, Fn&& fn) {
  // serialize and deserialize both walk this list, so reordering it changes the wire format; the
  // three float bits are kHasFloat0 shifted, 0x10, 0x20 and 0x40.
  fn(Light::kHasInt0, l.lightInt0);
  fn(Light::kHasInt1, l.lightInt1);
  fn(Light::kHasVector, l.lightVector);
  fn(Light::kHasFloat0, l.lightFloat0);
  fn(Light::kHasFloat0 << 1, l.lightFloat1);
  fn(Light::kHasFloat0 << 2, l.lightFloat2);
  fn(Light::kHasInt2, l.lightInt2);
}

}  // namespace

void Light::serialize(std::ostream& out) const {
  Transform::serialize(out);
  writeU32(out, lightFlags);
  // With bit 0 set only the flags word goes out; the receiver's merge then fills the block from
  // its base.
  if ((lightFlags & kUnchanged) != 0) return;
  forEachBlockField(*this, [&](uint32_t bit, const auto& value) {
    if ((lightFlags & bit) != 0) writeValue(out, value);
  });
}

void Light::deserialize(std::istream& in) {
  Transform::deserialize(in);
  readValue(in, lightFlags);
  // Here the fields keep whatever they held; merge replaces them from the base.
  if ((lightFlags & kUnchanged) != 0) return;
  forEachBlockField(*this, [&](uint32_t bit, auto& value) {
    if ((lightFlags & bit) != 0) readValue(in, value);
  });
}

void Light::setupDataFlags() {
  Transform::setupDataFlags();
  setFlag(lightFlags, kHasInt0, lightInt0 != -1);
  setFlag(lightFlags, kHasInt1, lightInt1 != -1);
  setFlag(lightFlags, kHasVector, anySet(lightVector));
  const float floats[] = {lightFloat0, lightFloat1, lightFloat2};
  // kHasFloat0 << i gives 0x10, 0x20 and 0x40 for i = 0, 1 and 2, the same bits forEachBlockField
  // uses; a float left at +infinity clears its bit.
  for (int i = 0; i < 3; ++i) setFlag(lightFlags, kHasFloat0 << i, !isUnset(floats[i]));
}

// True only when both the transform part and the light block carry bit 0.
bool Light::isUnchanged() const {
  return Transform::isUnchanged() && (lightFlags & kUnchanged) != 0;
}

// Integers compare exactly, while the vector and floats compare within the delta tolerance;
// lightFlags is not compared.
bool Light::blockNearEqual(const Light& o) const {
  return lightInt0 == o.lightInt0 && lightInt1 == o.lightInt1 &&
         nearEqualVector(lightVector, o.lightVector) && nearEqual(lightFloat0, o.lightFloat0) &&
         nearEqual(lightFloat1, o.lightFloat1) && nearEqual(lightFloat2, o.lightFloat2) &&
         lightInt2 == o.lightInt2;
}

void Light::copyBlock(const Light& from) {
  lightInt0 = from.lightInt0;
  lightInt1 = from.lightInt1;
  lightVector = from.lightVector;
  lightFloat0 = from.lightFloat0;
  lightFloat1 = from.lightFloat1;
  lightFloat2 = from.lightFloat2;
  lightInt2 = from.lightInt2;
}

bool Light::strip(const Entity& base) {
  if (!Transform::strip(base)) return false;
  // The block is all or nothing: bit 0 is set when it is near-equal, but no field is reset or
  // emptied.
  setFlag(lightFlags, kUnchanged, blockNearEqual(static_cast<const Light&>(base)));
  return true;
}

bool Light::merge(const Entity& base) {
  if (!Transform::merge(base)) return false;
  if ((lightFlags & kUnchanged) != 0) copyBlock(static_cast<const Light&>(base));
  return true;
}

bool Light::diff(const Entity& e1, const Entity& e2) {
  if (!Transform::diff(e1, e2)) return false;
  setFlag(lightFlags, kUnchanged,
          static_cast<const Light&>(e1).blockNearEqual(static_cast<const Light&>(e2)));
  return true;
}

bool Light::lerp(const Entity& e1, const Entity& e2, float t) {
  if (!Transform::lerp(e1, e2, t)) return false;
  const auto& a = static_cast<const Light&>(e1);
  const auto& b = static_cast<const Light&>(e2);
  lightVector = lerpVectorKeepingUnset(a.lightVector, b.lightVector, t);
  lightFloat0 = lerpKeepingUnset(a.lightFloat0, b.lightFloat0, t);
  lightFloat1 = lerpKeepingUnset(a.lightFloat1, b.lightFloat1, t);
  lightFloat2 = lerpKeepingUnset(a.lightFloat2, b.lightFloat2, t);
  return true;
}

void Light::clear() {
  Transform::clear();
  // The default flags (62) and the field values of a default-constructed Light, so the unset
  // markers come only from the header's initialisers.
  lightFlags = kDefaultFlags;
  copyBlock(Light());
}

// lightInt2 is zero-extended instead, so -1 there adds 2^32 - 1; the sum wraps modulo 2^64, and
// lightFlags is left out.
uint64_t Light::transformChecksum() const {
  // The first two integers count signed, so -1 adds 2^64 - 1.
  return Transform::transformChecksum() + uint64_t(int64_t(lightInt0)) +
         uint64_t(int64_t(lightInt1)) + ku::checksum(&lightVector, sizeof lightVector) +
         bitsOf(lightFloat0) + bitsOf(lightFloat1) + bitsOf(lightFloat2) +
         uint64_t(uint32_t(lightInt2));
}

std::shared_ptr<Entity> Light::clone(bool detach) const {
  // A pooled Light: copyTransformPart fills the entity and transform parts, the light fields are
  // copied here, and detach (Transform's) copies borrowed property data.
  std::shared_ptr<Light> copy = create();
  copyTransformPart(*copy);
  copy->lightFlags = lightFlags;
  copy->copyBlock(*this);
  if (detach) copy->detach();
  return copy;
}

}  // namespace kv
