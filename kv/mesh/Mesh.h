// The polygon mesh (entity type 4): a transform with per-point arrays, topology, up to eight
// UV sets, a skin binding (root bone and bones), blend shapes with frames of deltas, a block
// of refine settings, a box, and 16-byte elements carried as they are.
//
// Wire form of the mesh part, after the transform part and whatever its bit 0 says: u32
// meshFlags; when its bit 0 is clear, each field whose bit is set, in this order:
//   refineSettings (2), indices (3), counts (4), points (5), normals (6), tangents (7),
//   colors (10), velocities (11), materialIds (12), rootBone (14), bones (15),
//   blendShapes (16), refineSettings again (17), data16 (18), bounds (19),
//   uv0 ... uv7 (24 ... 31).
// Arrays are typed arrays (u32 count, raw elements); the records' forms are in
// MeshRecords.h; bounds are six floats. Reading stores the second refine block over the
// first, and after the whole mesh drops the bones whose path is empty.
//
// setupDataFlags sets each presence bit from its field; bits 0, 1, 8, 9 and 20 to 23 stay,
// and bit 13 stays only while materialIds holds elements. Bit 16 is set when some blend shape
// has a frame, bit 17 whenever there are blend shapes, bit 2 when the refine block differs
// from the defaults (settingB included, so a changed settingB is sent).
//
// Deltas: strip empties (size 0, storage kept) every array equal to the base's (topology
// exactly, the rest within 1e-4) and sets bit 1 when the topology is equal, bit 0 when
// everything is: arrays, refine block, root bone, bones, blend shapes and data16 (these
// last four are compared but never emptied, so a changed weight is never sent as
// unchanged). diff sets the same bits from two states. merge fills a mesh marked unchanged
// completely, and otherwise its empty arrays, from the base, as views and shared records:
// detach before the base goes. lerp needs equal point and index counts; every other
// interpolated array is interpolated when e1 and e2 have as many elements and is otherwise
// a copy of e1's.
//
// The quick hash covers exactly what serialize writes under the current flags (the last 8
// bytes of each written array, bone weights of bones with a path, frame deltas), so the
// writer's hash equals the reader's. geometryChecksum sums the refine block's fields on the
// wire and the words of every array and text (data16 and bounds excepted).
//
// clone shares arrays and records; clone(true) gives the copy its own arrays and records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ku/aligned_array.h"
#include "ku/types.h"
#include "kv/entity/Transform.h"
#include "kv/mesh/MeshRecords.h"
#include "kv/mesh/MeshRefineSettings.h"

namespace kv {

struct MeshBounds {
  ku::float3 center = {0, 0, 0};
  // Half the box's size per axis.
  ku::float3 extents = {0, 0, 0};
};

// An element of data16: 16 bytes carried unread.
struct Element16 {
  uint32_t words[4];
};

class Mesh : public Transform {
public:
  // meshFlags bits.
  static constexpr uint32_t kUnchanged = 0x1;
  static constexpr uint32_t kTopologyUnchanged = 0x2;
  static constexpr uint32_t kHasRefine = 0x4;
  static constexpr uint32_t kHasIndices = 0x8;
  static constexpr uint32_t kHasCounts = 0x10;
  static constexpr uint32_t kHasPoints = 0x20;
  static constexpr uint32_t kHasNormals = 0x40;
  static constexpr uint32_t kHasTangents = 0x80;
  static constexpr uint32_t kHasColors = 0x400;
  static constexpr uint32_t kHasVelocities = 0x800;
  static constexpr uint32_t kHasMaterialIds = 0x1000;
  static constexpr uint32_t kMaterialMarker = 0x2000;
  static constexpr uint32_t kHasRootBone = 0x4000;
  static constexpr uint32_t kHasBones = 0x8000;
  static constexpr uint32_t kHasBlendShapes = 0x10000;
  static constexpr uint32_t kHasRefineAgain = 0x20000;
  static constexpr uint32_t kHasData16 = 0x40000;
  static constexpr uint32_t kHasBounds = 0x80000;
  static constexpr uint32_t kHasUv0 = 0x1000000;  // uvN: kHasUv0 << N

  static std::shared_ptr<Mesh> create();

  uint32_t getType() const override;
  bool isGeometry() const override;
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  // Copies every borrowed array, those inside the bone and frame records included.
  void detach() override;
  void setupDataFlags() override;
  bool isUnchanged() const override;
  bool isTopologyUnchanged() const override;
  bool strip(const Entity& base) override;
  bool merge(const Entity& base) override;
  bool diff(const Entity& e1, const Entity& e2) override;
  bool lerp(const Entity& e1, const Entity& e2, float t) override;
  // Box of `points`: center and half extents; zeros when there are none.
  void updateBounds() override;
  // Arrays emptied with their own storage released (data16 keeps it), records released,
  // refine defaults.
  void clear() override;
  uint64_t hash() const override;
  uint64_t geometryChecksum() const override;
  uint64_t vertexCount() const override;
  std::shared_ptr<Entity> clone(bool detach = false) const override;

  uint32_t meshFlags = 0;
  MeshRefineSettings refineSettings;
  ku::AlignedArray<ku::float3> points;
  ku::AlignedArray<ku::float3> normals;
  ku::AlignedArray<ku::float4> tangents;
  ku::AlignedArray<ku::float4> colors;
  ku::AlignedArray<ku::float3> velocities;
  ku::AlignedArray<int32_t> counts;
  ku::AlignedArray<int32_t> indices;
  ku::AlignedArray<int32_t> materialIds;
  ku::AlignedArray<ku::float2> uv0, uv1, uv2, uv3, uv4, uv5, uv6, uv7;
  std::string rootBone;
  std::vector<std::shared_ptr<BoneData>> bones;
  std::vector<std::shared_ptr<BlendShapeData>> blendShapes;
  ku::AlignedArray<Element16> data16;
  MeshBounds bounds;

  // uv0 ... uv7 by number.
  ku::AlignedArray<ku::float2>& uv(int set) { return this->*kUvSets[set]; }
  const ku::AlignedArray<ku::float2>& uv(int set) const { return this->*kUvSets[set]; }

private:
  static constexpr ku::AlignedArray<ku::float2> Mesh::*kUvSets[8] = {
      &Mesh::uv0, &Mesh::uv1, &Mesh::uv2, &Mesh::uv3,
      &Mesh::uv4, &Mesh::uv5, &Mesh::uv6, &Mesh::uv7};

  // fn(bit, the array of each mesh given) for the sixteen geometry arrays, in hash order:
  // points, normals, tangents, colors, velocities, uv0 ... uv7, counts, indices, materialIds.
  template <class Fn, class... Meshes>
  static void forEachArray(Fn&& fn, Meshes&... meshes);
  // Sets bits 0 and 1 from a comparison of a with b; with `strip`, empties this mesh's
  // arrays that are equal.
  void compare(const Mesh& a, const Mesh& b, bool strip);
};

}  // namespace kv
