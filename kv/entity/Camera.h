// A camera: a transform with one block of camera fields under a flags word of its own.
//
// Wire form of the block, after the transform part and whatever its bit 0 says: u32
// cameraFlags; when its bit 0 is clear, each field whose bit is set, in order: cameraByte
// (one byte and three zero bytes), cameraFloat0..3 (4 bytes each), cameraPair0, cameraPair1
// (x then y), cameraMatrix0, cameraMatrix1 (sixteen floats in memory order), cameraInt.
//
// Zero is the camera's unset value. setupDataFlags sets the bit of a float when it is
// greater than 0, of a pair when a component differs from 0, of a matrix when any of its
// bytes is not zero; bit 1 (the byte, on from construction) and bit 10 (the integer) stay as
// the owner set them. cameraFloat1 and cameraFloat2 are lengths, and the matrices carry a
// translation in elements 12 to 14: the coordinate converters treat them so.
#pragma once

#include <cstdint>

#include "ku/types.h"
#include "kv/entity/Transform.h"

namespace kv {

class Camera : public Transform {
public:
  static constexpr uint32_t kUnchanged = 0x1;
  static constexpr uint32_t kHasByte = 0x2;
  static constexpr uint32_t kHasFloat0 = 0x4;  // then 0x8, 0x10, 0x20 for floats 1 to 3
  static constexpr uint32_t kHasPair0 = 0x40;
  static constexpr uint32_t kHasPair1 = 0x80;
  static constexpr uint32_t kHasMatrix0 = 0x100;
  static constexpr uint32_t kHasMatrix1 = 0x200;
  static constexpr uint32_t kHasInt = 0x400;
  static constexpr uint32_t kDefaultFlags = kHasByte;

  static std::shared_ptr<Camera> create();

  uint32_t getType() const override;
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void setupDataFlags() override;
  bool isUnchanged() const override;
  bool strip(const Entity& base) override;
  bool merge(const Entity& base) override;
  bool diff(const Entity& e1, const Entity& e2) override;
  // Interpolates the four floats and the two pairs; the byte, matrices and integer stay.
  bool lerp(const Entity& e1, const Entity& e2, float t) override;
  void clear() override;
  uint64_t transformChecksum() const override;
  std::shared_ptr<Entity> clone(bool detach = false) const override;

  uint32_t cameraFlags = kDefaultFlags;
  uint8_t cameraByte = 0;
  float cameraFloat0 = 0;
  float cameraFloat1 = 0;
  float cameraFloat2 = 0;
  float cameraFloat3 = 0;
  ku::float2 cameraPair0 = {0, 0};
  ku::float2 cameraPair1 = {0, 0};
  ku::float4x4 cameraMatrix0 = {};
  ku::float4x4 cameraMatrix1 = {};
  int32_t cameraInt = -1;

private:
  bool blockNearEqual(const Camera& other) const;
  void copyBlock(const Camera& from);
};

}  // namespace kv
