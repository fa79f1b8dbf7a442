#pragma once
// The scene model of one session: materials, meshes and the instances that place them.
// Tables iterate in insertion order so that everything written from them is the same
// from run to run. A copy shares its mesh, material and instance objects with the
// source (the processed sends and saves work on such a copy and restore what they change).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bridge/material/IZelkMaterial.h"
#include "bridge/scene/Instance.h"
#include "bridge/scene/Mesh.h"
#include "bridge/base/OrderedMap.h"
#include "bridge/base/OrderedSet.h"

class ZelkMaterial;

// Name of the mesh that carries the generated per-material instances.
inline constexpr char16_t kCarrierMeshName[] = u"@g@m@zelk_";

class ExportData {
public:
  // Fields in declaration order; destruction runs in reverse, so instances go before the
  // meshes and materials they point to.
  int32_t header = 11;  // first int32 of the scene file and of the live send
  std::u16string textureFolder;
  OrderedMap<std::u16string, std::shared_ptr<IZelkMaterial>> materials;
  OrderedMap<std::u16string, std::shared_ptr<Mesh>> meshes;
  std::vector<std::shared_ptr<Instance>> instances;

  ExportData() = default;
  // Copies the tables entry by entry; the objects they point to are shared, not duplicated.
  ExportData(const ExportData&) = default;
  ExportData& operator=(const ExportData&) = default;

  // Look-ups by exact name; null / false when absent.
  Mesh* mesh(const std::u16string& name) const;
  bool hasMesh(const std::u16string& name) const;
  IZelkMaterial* material(const std::u16string& name) const;
  bool hasMaterial(const std::u16string& name) const;

  // Stores a new template material (type MT_CUSTOM, no properties) under `name` and returns
  // it; null, adding nothing, when a material of that name exists.
  ZelkMaterial* addZelkMaterial(const std::u16string& name);

  // Stores a new mesh and returns it. Returns null, and changes nothing, when the name is
  // taken, the position count is not a multiple of 3, the normals are neither empty nor as
  // many as the positions, or the uvs are not two per vertex. `extra` and `indices` are not
  // checked. The moving form takes the arrays over only on success; on rejection (or an
  // allocation failure) they stay with the caller.
  Mesh* addMesh(const std::u16string& name, std::vector<float>&& positions,
                std::vector<float>&& normals, std::vector<float>&& uvs,
                std::vector<uint8_t>&& extra, std::vector<int32_t>&& indices);
  Mesh* addMesh(const std::u16string& name, const std::vector<float>& positions,
                const std::vector<float>& normals, const std::vector<float>& uvs,
                const std::vector<uint8_t>& extra, const std::vector<int32_t>& indices);

  // Replaces the arrays of the carrier mesh with the given ones. Does nothing when there is
  // no carrier mesh or the arrays fail the vertex-count checks of addMesh.
  void updateCarrierMesh(std::vector<float>&& positions, std::vector<float>&& normals,
                         std::vector<float>&& uvs, std::vector<uint8_t>&& extra,
                         std::vector<int32_t>&& indices);

  // Appends an instance of an existing mesh with an existing material and returns it;
  // null, and nothing added, when either name is unknown.
  Instance* addInstance(const std::u16string& meshName, const std::u16string& materialName,
                        const Transform& transform, const std::u16string& path);

  // Removes every instance in `doomed`; the others keep their order.
  void removeInstances(const std::unordered_set<Instance*>& doomed);

  // The meshes at least one instance points to, in order of first use.
  OrderedSet<Mesh*> usedMeshes() const;

  // Drops every mesh no instance points to (a copy that shares it keeps it alive).
  void pruneMeshes();

  // Drops the meshes added after the first `kept` entries of the mesh table that no instance
  // points to: what a scene preparation added and no longer needs once it is undone.
  // Never throws: without memory for its look-up table it falls back to a slower scan.
  void pruneMeshesAddedAfter(std::size_t kept) noexcept;
};
