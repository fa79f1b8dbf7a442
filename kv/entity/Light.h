// A light: a transform with one block of light fields under a flags word of its own.
//
// Wire form of the block, after the transform part and whatever its bit 0 says: u32
// lightFlags; when its bit 0 is clear, each field whose bit is set, in order: lightInt0,
// lightInt1 (4 bytes each), lightVector (16 bytes), lightFloat0..2 (4 bytes each), lightInt2.
//
// Unset values are -1 for the integers and +infinity for the floats. setupDataFlags sets the
// bit of each of them that holds a value; bit 7 (lightInt2) stays as the owner set it. A new
// light's flags (62) send the two integers, the vector and the first two floats.
// lightFloat1 is a length: the scale converter multiplies it.
#pragma once

#include <cstdint>

#include "ku/types.h"
#include "kv/entity/Transform.h"

namespace kv {

class Light : public Transform {
public:
  static constexpr uint32_t kUnchanged = 0x1;
  static constexpr uint32_t kHasInt0 = 0x2;
  static constexpr uint32_t kHasInt1 = 0x4;
  static constexpr uint32_t kHasVector = 0x8;
  static constexpr uint32_t kHasFloat0 = 0x10;  // then 0x20, 0x40 for floats 1 and 2
  static constexpr uint32_t kHasInt2 = 0x80;
  static constexpr uint32_t kDefaultFlags = 62;

  static std::shared_ptr<Light> create();

  uint32_t getType() const override;
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void setupDataFlags() override;
  bool isUnchanged() const override;
  bool strip(const Entity& base) override;
  bool merge(const Entity& base) override;
  bool diff(const Entity& e1, const Entity& e2) override;
  // Interpolates the vector and the three floats (unset where either end is unset); the
  // integers stay.
  bool lerp(const Entity& e1, const Entity& e2, float t) override;
  void clear() override;
  uint64_t transformChecksum() const override;
  std::shared_ptr<Entity> clone(bool detach = false) const override;

  uint32_t lightFlags = kDefaultFlags;
  int32_t lightInt0 = -1;
  int32_t lightInt1 = -1;
  ku::float4 lightVector = {kUnset, kUnset, kUnset, kUnset};
  float lightFloat0 = kUnset;
  float lightFloat1 = kUnset;
  float lightFloat2 = kUnset;
  int32_t lightInt2 = -1;

private:
  bool blockNearEqual(const Light& other) const;
  void copyBlock(const Light& from);
};

}  // namespace kv
