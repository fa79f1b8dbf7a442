/*
 * Keeps the session's scene tables: meshes and materials stored under unique names, and instances
 * that point into them. Every mesh store checks its arrays with one vertex-count rule first.
 * Instances can be removed by pointer, and meshes are dropped from the tables only when no
 * instance points to them.
 */
#include "bridge/scene/ExportData.h"

#include <algorithm>
#include <new>
#include <utility>

#include "bridge/material/ZelkMaterial.h"

namespace {

// Vertex-count checks shared by both forms of addMesh and by updateCarrierMesh.
bool arraysFit(std::size_t positions, std::size_t normals, std::size_t uvs) {
  // With 12 positions (4 vertices), the normals must number 0 or 12 and the uvs exactly 8.
  if (positions % 3 != 0) return false;
  if (normals != 0 && normals != positions) return false;
  return uvs == positions / 3 * 2;
}

}  // namespace

Mesh* ExportData::mesh(const std::u16string& name) const {
  const auto* found = meshes.find(name);
  // The raw pointer stays valid as long as the table, or a copy sharing the object, holds its
  // shared_ptr.
  return found ? found->get() : nullptr;
}

bool ExportData::hasMesh(const std::u16string& name) const { return meshes.contains(name); }

IZelkMaterial* ExportData::material(const std::u16string& name) const {
  const auto* found = materials.find(name);
  return found ? found->get() : nullptr;
}

bool ExportData::hasMaterial(const std::u16string& name) const { return materials.contains(name); }

ZelkMaterial* ExportData::addZelkMaterial(const std::u16string& name) {
  // Checked before allocating, so a duplicate name leaves the existing material untouched.
  if (materials.contains(name)) return nullptr;
  auto added = std::make_shared<ZelkMaterial>(name);
  ZelkMaterial* result = added.get();
  materials.insert(name, std::move(added));
  return result;
}

Mesh* ExportData::addMesh(const std::u16string& name, std::vector<float>&& positions,
                          std::vector<float>&& normals, std::vector<float>&& uvs,
                          std::vector<uint8_t>&& extra, std::vector<int32_t>&& indices) {
  // Both rejections come before any move, so the caller's vectors are untouched when null is
  // returned.
  if (meshes.contains(name) || !arraysFit(positions.size(), normals.size(), uvs.size())) {
    return nullptr;
  }
  auto added = std::make_shared<Mesh>();
  added->name = name;
  added->positions = std::move(positions);
  added->normals = std::move(normals);
  added->uvs = std::move(uvs);
  added->extra = std::move(extra);
  added->indices = std::move(indices);
  try {
    meshes.insert(name, added);  // a copy: `added` must outlive a failed insert
  } catch (...) {
    // The table could not grow: hand the arrays back before reporting the failure.
    positions = std::move(added->positions);
    normals = std::move(added->normals);
    uvs = std::move(added->uvs);
    extra = std::move(added->extra);
    indices = std::move(added->indices);
    throw;
  }
  // The table shares ownership now, so the pointer stays valid after the local `added` goes away.
  return added.get();
}

Mesh* ExportData::addMesh(const std::u16string& name, const std::vector<float>& positions,
                          const std::vector<float>& normals, const std::vector<float>& uvs,
                          const std::vector<uint8_t>& extra, const std::vector<int32_t>& indices) {
  if (meshes.contains(name) || !arraysFit(positions.size(), normals.size(), uvs.size())) {
    return nullptr;
  }
  // This form copies every array; the caller's vectors are never changed.
  auto added = std::make_shared<Mesh>(Mesh{name, positions, normals, uvs, extra, indices});
  Mesh* result = added.get();
  // A throwing insert here only drops the copies.
  meshes.insert(name, std::move(added));
  return result;
}

void ExportData::updateCarrierMesh(std::vector<float>&& positions, std::vector<float>&& normals,
                                   std::vector<float>&& uvs, std::vector<uint8_t>&& extra,
                                   std::vector<int32_t>&& indices) {
  Mesh* carrier = mesh(kCarrierMeshName);
  // On rejection the carrier keeps its old arrays and the passed vectors are not moved from.
  if (!carrier || !arraysFit(positions.size(), normals.size(), uvs.size())) return;
  carrier->positions = std::move(positions);
  carrier->normals = std::move(normals);
  carrier->uvs = std::move(uvs);
  carrier->extra = std::move(extra);
  carrier->indices = std::move(indices);
}

Instance* ExportData::addInstance(const std::u16string& meshName,
                                  const std::u16string& materialName, const Transform& transform,
                                  const std::u16string& path) {
  Mesh* target = mesh(meshName);
  IZelkMaterial* look = material(materialName);
  // Both look-ups happen before allocation, so nothing is built when either name is unknown.
  if (!target || !look) return nullptr;
  auto added = std::make_shared<Instance>(Instance{look, target, transform, path});
  instances.push_back(added);
  return added.get();
}

void ExportData::removeInstances(const std::unordered_set<Instance*>& doomed) {
  if (doomed.empty()) return;
  // Matches by pointer identity; pointers in `doomed` that are not in the list are ignored.
  std::erase_if(instances, [&](const std::shared_ptr<Instance>& instance) {
    return doomed.count(instance.get()) != 0;
  });
}

OrderedSet<Mesh*> ExportData::usedMeshes() const {
  OrderedSet<Mesh*> used;
  for (const auto& instance : instances) {
    // Instances without a mesh are skipped; a mesh shared by several instances is inserted once,
    // at its first use.
    if (instance->mesh) used.insert(instance->mesh);
  }
  return used;
}

void ExportData::pruneMeshes() {
  const OrderedSet<Mesh*> used = usedMeshes();
  // An unused mesh that a copy of the model also holds leaves this table but stays alive through
  // the shared pointer.
  meshes.eraseIf([&](const auto& entry) { return !used.contains(entry.second.get()); });
}

void ExportData::pruneMeshesAddedAfter(std::size_t kept) noexcept {
  // Nothing lies past `kept`, including when the table has fewer entries.
  if (meshes.size() <= kept) return;
  try {
    std::unordered_set<const Mesh*> added;
    // Gathers the entries from position `kept` on: with kept = 3 in a 5-entry table, entries 3 and
    // 4.
    for (auto it = meshes.begin() + static_cast<std::ptrdiff_t>(kept); it != meshes.end(); ++it) {
      added.insert(it->second.get());
    }
    // Striking every instance's mesh leaves only the added meshes that no instance uses.
    for (const auto& instance : instances) added.erase(instance->mesh);
    if (!added.empty()) {
      meshes.eraseIf([&](const auto& entry) { return added.count(entry.second.get()) != 0; });
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the same result by scanning the instances once per added mesh.
    std::size_t position = 0;
    meshes.eraseIf([&](const auto& entry) {
      // The counter matches the table position only while eraseIf visits each entry once, in table
      // order.
      if (position++ < kept) return false;
      return std::none_of(instances.begin(), instances.end(), [&](const auto& instance) {
        return instance->mesh == entry.second.get();
      });
    });
  }
}
