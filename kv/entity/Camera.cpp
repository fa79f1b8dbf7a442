/*
 * Implements the camera: its block of fields travels after the transform part under cameraFlags,
 * with bit 0 meaning that nothing more of the block follows. setupDataFlags derives the presence
 * bits from the values. strip and diff set bit 0 through blockNearEqual, and merge then refills a
 * block marked unchanged from the base through copyBlock. serialize and deserialize walk the
 * fields in one shared order: the padded byte first, then forEachWideField.
 */
#include "kv/entity/Camera.h"

#include <cstring>

#include "ku/ku.h"
#include "kv/wire/Pool.h"
#include "kv/wire/Primitives.h"

namespace kv {

namespace {

// Compares raw bytes, so -0.0 or a NaN element counts as set, while a matrix of +0.0 values does
// not.
bool anyByteSet(const ku::float4x4& m) {
  static const ku::float4x4 kZero = {};
  return std::memcmp(&m, &kZero, sizeof m) != 0;
}

// fn(bit, field) for the camera block's fields after the byte (which is padded on the wire),
// in wire order.
template <class Self, class Fn>
void forEachWideField(Self& c, Fn&& fn) {
  fn(Camera::kHasFloat0, c.cameraFloat0);
  fn(Camera::kHasFloat0 << 1, c.cameraFloat1);
  fn(Camera::kHasFloat0 << 2, c.cameraFloat2);
  fn(Camera::kHasFloat0 << 3, c.cameraFloat3);
  fn(Camera::kHasPair0, c.cameraPair0);
  fn(Camera::kHasPair1, c.cameraPair1);
  fn(Camera::kHasMatrix0, c.cameraMatrix0);
  fn(Camera::kHasMatrix1, c.cameraMatrix1);
  fn(Camera::kHasInt, c.cameraInt);
}

}  // namespace

std::shared_ptr<Camera> Camera::create() { return createPooled<Camera>(); }

uint32_t Camera::getType() const { return kCamera; }

// Writes the flags word, then only the fields whose bits are set, in the same order deserialize
// reads them; any change of order breaks the wire form.
void Camera::serialize(std::ostream& out) const {
  Transform::serialize(out);
  writeU32(out, cameraFlags);
  if ((cameraFlags & kUnchanged) != 0) return;
  if ((cameraFlags & kHasByte) != 0) writeBytePadded(out, cameraByte);
  // Example: flags 0x2 | 0x8 write the padded byte and then cameraFloat1 only.
  forEachWideField(*this, [&](uint32_t bit, const auto& value) {
    if ((cameraFlags & bit) != 0) writeValue(out, value);
  });
}

// A field whose bit is clear is not read, so it keeps the value it had before the call.
void Camera::deserialize(std::istream& in) {
  Transform::deserialize(in);
  readValue(in, cameraFlags);
  if ((cameraFlags & kUnchanged) != 0) return;
  if ((cameraFlags & kHasByte) != 0) cameraByte = readBytePadded(in);
  forEachWideField(*this, [&](uint32_t bit, auto& value) {
    if ((cameraFlags & bit) != 0) readValue(in, value);
  });
}

void Camera::setupDataFlags() {
  Transform::setupDataFlags();
  const float floats[] = {cameraFloat0, cameraFloat1, cameraFloat2, cameraFloat3};
  // Only values greater than 0 are sent, so 0, negatives and NaN clear the bit; for example
  // cameraFloat2 = -1 leaves 0x10 clear.
  for (int i = 0; i < 4; ++i) setFlag(cameraFlags, kHasFloat0 << i, floats[i] > 0.0f);
  // -0.0 compares equal to 0.0, so (-0, -0) counts as unset here, unlike in anyByteSet; a NaN
  // component sets the bit.
  setFlag(cameraFlags, kHasPair0, cameraPair0.x != 0.0f || cameraPair0.y != 0.0f);
  setFlag(cameraFlags, kHasPair1, cameraPair1.x != 0.0f || cameraPair1.y != 0.0f);
  setFlag(cameraFlags, kHasMatrix0, anyByteSet(cameraMatrix0));
  setFlag(cameraFlags, kHasMatrix1, anyByteSet(cameraMatrix1));
}

// The camera is unchanged only when the transform part and the camera block are both marked so.
bool Camera::isUnchanged() const {
  return Transform::isUnchanged() && (cameraFlags & kUnchanged) != 0;
}

// Compares every field, whatever its presence bit says. Floats use the tolerance, so NaN
// differences pass, while the matrices are strict and the byte and integer must match exactly.
bool Camera::blockNearEqual(const Camera& o) const {
  const float a[] = {cameraFloat0,  cameraFloat1,  cameraFloat2,  cameraFloat3,
                     cameraPair0.x, cameraPair0.y, cameraPair1.x, cameraPair1.y};
  const float b[] = {o.cameraFloat0,  o.cameraFloat1,  o.cameraFloat2,  o.cameraFloat3,
                     o.cameraPair0.x, o.cameraPair0.y, o.cameraPair1.x, o.cameraPair1.y};
  return cameraByte == o.cameraByte && nearEqualFloats(a, b, 8) &&
         nearEqual(cameraMatrix0, o.cameraMatrix0, kNearEpsilon) &&
         nearEqual(cameraMatrix1, o.cameraMatrix1, kNearEpsilon) && cameraInt == o.cameraInt;
}

// Copies the values but not cameraFlags; callers set the flags themselves.
void Camera::copyBlock(const Camera& from) {
  cameraByte = from.cameraByte;
  cameraFloat0 = from.cameraFloat0;
  cameraFloat1 = from.cameraFloat1;
  cameraFloat2 = from.cameraFloat2;
  cameraFloat3 = from.cameraFloat3;
  cameraPair0 = from.cameraPair0;
  cameraPair1 = from.cameraPair1;
  cameraMatrix0 = from.cameraMatrix0;
  cameraMatrix1 = from.cameraMatrix1;
  cameraInt = from.cameraInt;
}

// The cast is sound only because Transform::strip has already refused a base of another type code.
bool Camera::strip(const Entity& base) {
  if (!Transform::strip(base)) return false;
  setFlag(cameraFlags, kUnchanged, blockNearEqual(static_cast<const Camera&>(base)));
  return true;
}

bool Camera::merge(const Entity& base) {
  if (!Transform::merge(base)) return false;
  // The block's values come from the base, and bit 0 stays set.
  if ((cameraFlags & kUnchanged) != 0) copyBlock(static_cast<const Camera&>(base));
  return true;
}

bool Camera::diff(const Entity& e1, const Entity& e2) {
  if (!Transform::diff(e1, e2)) return false;
  // Bit 0 records whether e1 and e2 match; this camera's own values are not compared.
  setFlag(cameraFlags, kUnchanged,
          static_cast<const Camera&>(e1).blockNearEqual(static_cast<const Camera&>(e2)));
  return true;
}

bool Camera::lerp(const Entity& e1, const Entity& e2, float t) {
  if (!Transform::lerp(e1, e2, t)) return false;
  const auto& a = static_cast<const Camera&>(e1);
  const auto& b = static_cast<const Camera&>(e2);
  // This uses plain lerpValue, not the unset-keeping form, so halfway from 2 to 4 gives 3, and the
  // flags are not touched.
  cameraFloat0 = lerpValue(a.cameraFloat0, b.cameraFloat0, t);
  cameraFloat1 = lerpValue(a.cameraFloat1, b.cameraFloat1, t);
  cameraFloat2 = lerpValue(a.cameraFloat2, b.cameraFloat2, t);
  cameraFloat3 = lerpValue(a.cameraFloat3, b.cameraFloat3, t);
  cameraPair0 = lerpVector(a.cameraPair0, b.cameraPair0, t);
  cameraPair1 = lerpVector(a.cameraPair1, b.cameraPair1, t);
  return true;
}

void Camera::clear() {
  Transform::clear();
  cameraFlags = kDefaultFlags;
  // A default-constructed temporary supplies the initial values, such as cameraInt -1 and zeros
  // elsewhere.
  copyBlock(Camera());
}

uint64_t Camera::transformChecksum() const {
  // The sum is additive, so the order of the terms does not matter; cameraInt -1 adds 0xFFFFFFFF
  // because it is widened through uint32_t, not sign-extended.
  return Transform::transformChecksum() + cameraByte + bitsOf(cameraFloat0) + bitsOf(cameraFloat1) +
         bitsOf(cameraFloat2) + bitsOf(cameraFloat3) +
         ku::checksum(&cameraPair0, sizeof cameraPair0) +
         ku::checksum(&cameraPair1, sizeof cameraPair1) +
         ku::checksum(&cameraMatrix0, sizeof cameraMatrix0) +
         ku::checksum(&cameraMatrix1, sizeof cameraMatrix1) + uint64_t(uint32_t(cameraInt));
}

std::shared_ptr<Entity> Camera::clone(bool detach) const {
  std::shared_ptr<Camera> copy = create();
  copyTransformPart(*copy);
  copy->cameraFlags = cameraFlags;
  copy->copyBlock(*this);
  if (detach) copy->detach();
  return copy;
}

}  // namespace kv
