// An entity with a placement (position, rotation, scale) and per-object data; the base of
// every concrete scene object.
//
// Wire form of the transform part, after the entity part: u32 transformFlags, always; when
// its bit 0 is clear, each field whose bit is set, in this order: position (3 floats),
// rotation (x y z w), scale (3 floats), mask (u32), extraInt0, extraInt1 (int32),
// extraText (string), properties (u32 count and typed values). serialize writes what the
// flags say; setupDataFlags (the sender's job) derives them first.
//
// +infinity marks a float component unset; mask 0xFFFFFFFF is unset. extraInt0 and
// extraInt1 are sent only when their owner sets bits 5 and 6.
//
// Two transform parts are near-equal when the ten floats are (DeltaMath.h), mask, the extra
// integers and the text are bit-for-bit equal and the property lists are equal record by
// record. Ids, paths, order, tag, the matrices and the flags are not compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ku/types.h"
#include "kv/entity/DeltaMath.h"
#include "kv/entity/Entity.h"
#include "kv/wire/TypedValue.h"

namespace kv {

class Transform : public Entity {
public:
  // transformFlags bits.
  static constexpr uint32_t kUnchanged = 0x1;
  static constexpr uint32_t kHasPosition = 0x2;
  static constexpr uint32_t kHasRotation = 0x4;
  static constexpr uint32_t kHasScale = 0x8;
  static constexpr uint32_t kHasMask = 0x10;
  static constexpr uint32_t kHasExtraInt0 = 0x20;
  static constexpr uint32_t kHasExtraInt1 = 0x40;
  static constexpr uint32_t kHasExtraText = 0x80;
  static constexpr uint32_t kHasProperties = 0x100;
  static constexpr uint32_t kDefaultFlags = kHasPosition | kHasRotation | kHasScale;
  static constexpr uint32_t kMaskUnset = 0xFFFFFFFF;

  static std::shared_ptr<Transform> create();

  uint32_t getType() const override;
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  // Copies borrowed property data.
  void detach() override;
  void setupDataFlags() override;
  bool isUnchanged() const override;
  // Sets bit 0 when this transform part is near-equal to the base's; no field is emptied.
  bool strip(const Entity& base) override;
  // With bit 0 set, takes every transform field from the base (property data as views).
  bool merge(const Entity& base) override;
  bool diff(const Entity& e1, const Entity& e2) override;
  // Position and scale per component (unset where either end is unset), rotation by slerp
  // (unset when either end has an unset component).
  bool lerp(const Entity& e1, const Entity& e2, float t) override;
  void clear() override;
  // Position, rotation, scale, mask, the extra integers and the text.
  uint64_t transformChecksum() const override;
  std::shared_ptr<Entity> clone(bool detach = false) const override;

  uint32_t transformFlags = kDefaultFlags;
  ku::float3 position = {kUnset, kUnset, kUnset};
  ku::quatf rotation = {kUnset, kUnset, kUnset, kUnset};
  ku::float3 scale = {kUnset, kUnset, kUnset};
  uint32_t mask = kMaskUnset;
  int32_t extraInt0 = 0;
  int32_t extraInt1 = 0;
  std::string extraText;
  std::vector<TypedValue> properties;
  // The sender's sort key; not serialised.
  int32_t order = 0;
  // Carried for the owner: copied by clone, never serialised, compared or checksummed.
  uint64_t tag = 0;
  ku::float4x4 matrixA = kIdentity;
  ku::float4x4 matrixB = kIdentity;

protected:
  static constexpr ku::float4x4 kIdentity = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

  // Every field of the entity and transform parts (property data as views).
  void copyTransformPart(Transform& to) const;
  bool transformPartNearEqual(const Transform& other) const;
};

}  // namespace kv
