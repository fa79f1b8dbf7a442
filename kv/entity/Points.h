// A point set: per-point arrays of positions, rotations, further vectors and integer ids,
// with the box that encloses the positions.
//
// Wire form of the block, after the transform part and whatever its bit 0 says: u32
// pointsFlags; when its bit 0 is clear, each array whose bit (2 to 7) is set, in the order
// points, rotations, pointsFloat3A, pointsFloat4, pointsFloat3B, ids, as a typed array
// (u32 count and the raw elements); then, with bit 8, boundsCenter and boundsSize.
//
// Bit 1 marks the topology unchanged: equal ids and an equal number of points. strip
// empties (size 0, storage kept) the ids when byte-equal to the base's and every float array
// near-equal to the base's, and sets bit 0 when all are; merge makes every array the
// receiver lacks (all of them under bit 0) a view of the base's. lerp needs equal point
// counts and equal ids (a refusal comes after the transform part was interpolated); every
// other array is interpolated when e1 and e2 have as many elements, and is otherwise a copy
// of e1's; ids stay and the bounds are recomputed.
//
// Arrays read from a ku::MemoryStream, merged from a base or cloned without detaching are
// views (Entity.h); detach copies them.
#pragma once

#include <cstdint>

#include "ku/aligned_array.h"
#include "ku/types.h"
#include "kv/entity/Transform.h"

namespace kv {

class Points : public Transform {
public:
  static constexpr uint32_t kUnchanged = 0x1;
  static constexpr uint32_t kTopologyUnchanged = 0x2;
  static constexpr uint32_t kHasPoints = 0x4;
  static constexpr uint32_t kHasRotations = 0x8;
  static constexpr uint32_t kHasFloat3A = 0x10;
  static constexpr uint32_t kHasFloat4 = 0x20;
  static constexpr uint32_t kHasFloat3B = 0x40;
  static constexpr uint32_t kHasIds = 0x80;
  static constexpr uint32_t kHasBounds = 0x100;

  static std::shared_ptr<Points> create();

  uint32_t getType() const override;
  bool isGeometry() const override;
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void detach() override;
  void setupDataFlags() override;
  bool isUnchanged() const override;
  bool isTopologyUnchanged() const override;
  bool strip(const Entity& base) override;
  bool merge(const Entity& base) override;
  bool diff(const Entity& e1, const Entity& e2) override;
  bool lerp(const Entity& e1, const Entity& e2, float t) override;
  // Tight box of `points`; zeros when there are none.
  void updateBounds() override;
  void clear() override;
  uint64_t hash() const override;
  uint64_t geometryChecksum() const override;
  uint64_t vertexCount() const override;
  std::shared_ptr<Entity> clone(bool detach = false) const override;

  uint32_t pointsFlags = 0;
  ku::AlignedArray<ku::float3> points;
  ku::AlignedArray<ku::quatf> rotations;
  ku::AlignedArray<ku::float3> pointsFloat3A;
  ku::AlignedArray<ku::float4> pointsFloat4;
  ku::AlignedArray<ku::float3> pointsFloat3B;
  ku::AlignedArray<int32_t> ids;
  ku::float3 boundsCenter = {0, 0, 0};
  // Full edge lengths, max - min per axis.
  ku::float3 boundsSize = {0, 0, 0};

private:
  // Calls fn(array, bit) for the six arrays in wire order.
  template <class Self, class Fn>
  static void forEachArray(Self& self, Fn&& fn);
  void compare(const Points& a, const Points& b, bool emptyEqualArrays);
};

}  // namespace kv
