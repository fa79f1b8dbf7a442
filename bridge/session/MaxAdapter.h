#pragma once
// Turns the host's node-by-node geometry into the scene model. A host script opens a node,
// feeds triangles per material (unindexed corner triples or indexed vertex lists, with a
// coordinate order) and ends the node; the end turns each material's triangles into one mesh
// named after the node and the material, and one instance of it. The adapter remembers which
// instances each node id made, so a node can be duplicated under a new id or deleted.
//
// The add operations check their arrays against the counts before anything changes and throw
// std::invalid_argument when they do not fit (std::length_error for a mesh whose vertex count
// would pass the int32 indices), so a host script's short list can never be read past its end.
// A list given with a count of 0, and an index count that is not a multiple of 3, are refused
// the same way.
//
// Mesh names are taken: a node's mesh name belongs to the node id that made it for as long as
// the mesh is in the scene model. Node ids that differ only in '_' and '@' ("Cube_2", "Cube@2")
// give equal names; the later node is refused rather than overwrite the other's geometry, and
// so is a node whose mesh name is one the engine makes for itself (the carrier mesh).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/scene/Instance.h"
#include "bridge/scene/Mesh.h"
#include "bridge/base/OrderedMap.h"
#include "bridge/base/ZelkEnums.h"

class ZelkSync;

class MaxAdapter {
public:
  // Binds the adapter to `sync`, which must outlive it.
  explicit MaxAdapter(ZelkSync* sync);
  virtual ~MaxAdapter();
  MaxAdapter(const MaxAdapter&) = delete;
  MaxAdapter& operator=(const MaxAdapter&) = delete;

  // beginNode, then the triangle hint: the expected triangle count of the node, used to size
  // each material's arrays up front (0 = none).
  virtual void beginNodeHint(const std::u16string& nodeId, const Transform& transform,
                             uint32_t triangleCount, bool visible);
  // Opens node `nodeId` with `transform` and an empty path; an empty id is ignored. The id is
  // registered (its earlier instances kept). Triangles added before a begin stay collected and
  // belong to the next node that ends. `visible` is not used.
  virtual void beginNode(const std::u16string& nodeId, const Transform& transform, bool visible);
  virtual void beginPathNodeHint(const std::u16string& nodeId, const Transform& transform,
                                 uint32_t triangleCount, const std::u16string& path, bool visible);
  // As beginNode, with the node's path.
  virtual void beginPathNode(const std::u16string& nodeId, const Transform& transform,
                             const std::u16string& path, bool visible);
  // For each material collected: normals are dropped when they no longer match the vertices,
  // unindexed vertices are numbered, the mesh is added to the scene model (or replaces the
  // arrays of the mesh of that name) and an instance with the node's transform and path is
  // added. Then the node is closed. Throws std::out_of_range "invalid unordered_map<K, T> key",
  // with nothing changed, when the node id was never registered; std::invalid_argument naming
  // both when a mesh name is taken (see above), with nothing added and the node's triangles
  // dropped, so they cannot join the next node.
  virtual void endNode();
  // One triangle, as addTriangles with a count of 1.
  virtual void addTriangle(const std::u16string& material, const std::array<float, 9>& positions,
                           const std::array<float, 9>& normals, const std::array<float, 6>& uvs,
                           CoordOrder order);
  // `count` triangles of three corners: positions (9 per triangle, reordered by `order`),
  // normals (9 per triangle, reordered; empty = none), uvs (6 per triangle, never reordered;
  // empty = zeros). Longer arrays are read only as far as the count reaches.
  virtual void addTriangles(const std::u16string& material, int32_t count,
                            std::span<const float> positions, std::span<const float> normals,
                            std::span<const float> uvs, CoordOrder order);
  // `vertexCount` vertices (positions and normals 3 each, uvs 2 each, as in addTriangles) and
  // `indexCount` indices into them (empty = none), appended after the material's vertices so
  // far. Every index must lie in [0, vertexCount).
  virtual void addIndexTriangles(const std::u16string& material, int32_t vertexCount,
                                 std::span<const float> positions, std::span<const float> normals,
                                 std::span<const float> uvs, int32_t indexCount,
                                 std::span<const int32_t> indices, CoordOrder order);
  // Registers `newNodeId` and gives it one further instance, with `transform` and the path "/",
  // of each instance node `nodeId` had when the call started. An unknown `nodeId` only
  // registers the new id.
  virtual void duplicateNode(const std::u16string& nodeId, const std::u16string& newNodeId,
                             const Transform& transform);
  // As duplicateNode, with `path` for the new instances.
  virtual void duplicatePathNode(const std::u16string& nodeId, const std::u16string& newNodeId,
                                 const Transform& transform, const std::u16string& path);
  // Marks the node's instances as deleted (they leave the scene model at the next live send
  // and are left out of saved files) and forgets the id. Unknown ids are ignored.
  virtual void deleteNode(const std::u16string& nodeId);

  // Triangles already in the adapter's order (9 positions, 9 normals or none, 6 uvs per
  // triangle), taken over without a further copy when the material has nothing collected yet.
  // The arrays must hold exactly `count` triangles.
  void takeTriangles(const std::u16string& material, int32_t count, std::vector<float>&& positions,
                     std::vector<float>&& normals, std::vector<float>&& uvs);

  // The current node id with every '_' replaced by '@', then '_', then the material name.
  std::u16string meshName(const std::u16string& material) const;
  static std::u16string meshName(const std::u16string& nodeId, const std::u16string& material);
  // Throws std::invalid_argument naming both when the mesh `name` is not free for node `id`:
  // another node's mesh still in the scene model, or the engine's own.
  void requireFreeMeshName(const std::u16string& id, const std::u16string& name) const;
  // The current node's collected mesh for `material`, made (empty, sized by the hint) if new.
  Mesh& materialMesh(const std::u16string& material);

  // Instances each node id made, in order of making; test and diagnostics view.
  std::size_t nodeInstanceCount(const std::u16string& nodeId) const;
  bool knowsNode(const std::u16string& nodeId) const { return nodeInstances.count(nodeId) != 0; }

protected:
  // Writes `count` triples from `source` into `destination`, the k-th component of each taken
  // from the source component the k-th letter of `order` names (XZY stores (x, z, y)); XYZ and
  // unknown orders copy. Large counts are spread over worker threads.
  static void exchangeCoord(const float* source, float* destination, int32_t count,
                            CoordOrder order);

  ZelkSync* sync;
  std::u16string nodeId;
  std::u16string nodePath;
  Transform nodeTransform{};
  // In the order materials were first collected, so a node's meshes and instances always
  // come out in the same order.
  OrderedMap<std::u16string, std::unique_ptr<Mesh>> materialMeshes;
  // Instances are held weakly: one that has left the scene model is skipped, never read.
  std::unordered_map<std::u16string, std::vector<std::weak_ptr<Instance>>> nodeInstances;
  uint32_t triangleHint = 0;
  // The node id that made each mesh name; an entry whose mesh has left the model is free.
  std::unordered_map<std::u16string, std::u16string> meshOwners;

private:
  // Drops the collected triangles and forgets the current node.
  void closeNode();
  // materialMesh, with the room reserved by the hint only when `sizeByHint` is true.
  Mesh& collectedMesh(const std::u16string& material, bool sizeByHint);
};
