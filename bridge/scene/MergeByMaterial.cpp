#include "bridge/scene/MergeByMaterial.h"

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bridge/scene/TransformChecks.h"
#include "bridge/scene/ZelkModelUtils.h"

namespace {

using Group = std::vector<Instance*>;

// The instances whose mesh no other instance uses, grouped by material in order of first use.
OrderedMap<IZelkMaterial*, Group> singleUseGroups(const ExportData& model) {
  std::unordered_map<const Mesh*, std::size_t> uses;
  for (const auto& instance : model.instances) ++uses[instance->mesh];
  OrderedMap<IZelkMaterial*, Group> groups;
  for (const auto& instance : model.instances) {
    if (!instance->mesh || uses[instance->mesh] != 1) continue;
    Group* group = groups.find(instance->material);
    if (!group) {
      groups.insert(instance->material, Group{});
      group = groups.find(instance->material);
    }
    group->push_back(instance.get());
  }
  return groups;
}

template <class T>
void append(std::vector<T>& target, const std::vector<T>& source) {
  target.insert(target.end(), source.begin(), source.end());
}

// Appends `source` to `target`, through `transform` unless the instance's matrix is the
// identity.
void appendTransformed(std::vector<float>& target, const std::vector<float>& source,
                       const Transform& m, bool identity,
                       void (*transform)(const float*, std::size_t, const Transform&, float*)) {
  if (identity) return append(target, source);
  const std::size_t offset = target.size();
  target.resize(offset + source.size());
  transform(source.data(), source.size(), m, target.data() + offset);
}

struct MergedArrays {
  std::vector<float> positions, normals, uvs;
  std::vector<uint8_t> extra;
  std::vector<int32_t> indices;
};

// The group's meshes in world space, or false when the merged vertices could not all be
// reached by int32 indices.
bool buildMerged(const Group& group, MergedArrays& merged) {
  std::size_t positions = 0, normals = 0, uvs = 0, extra = 0, indices = 0;
  for (const Instance* instance : group) {
    const Mesh& mesh = *instance->mesh;
    positions += mesh.positions.size();
    normals += mesh.normals.size();
    uvs += mesh.uvs.size();
    extra += mesh.extra.size();
    indices += mesh.indices.size();
  }
  if (positions / 3 > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
  merged.positions.reserve(positions);
  merged.normals.reserve(normals);
  merged.uvs.reserve(uvs);
  merged.extra.reserve(extra);
  merged.indices.reserve(indices);

  for (const Instance* instance : group) {
    const Mesh& mesh = *instance->mesh;
    const bool identity = isIdentity(instance->transform);
    // Vertices before this mesh; below 2^31 by the check above, so the sum wraps only for
    // indices that were already out of range.
    const auto offset = static_cast<uint32_t>(merged.positions.size() / 3);
    appendTransformed(merged.positions, mesh.positions, instance->transform, identity,
                      &ZelkModelUtils::calcWorldVertex);
    appendTransformed(merged.normals, mesh.normals, instance->transform, identity,
                      &ZelkModelUtils::calcWorldNormal);
    append(merged.uvs, mesh.uvs);
    append(merged.extra, mesh.extra);
    for (int32_t index : mesh.indices) {
      merged.indices.push_back(static_cast<int32_t>(static_cast<uint32_t>(index) + offset));
    }
  }
  return true;
}

}  // namespace

void mergeByMaterial(ExportData& model) {
  const OrderedMap<IZelkMaterial*, Group> groups = singleUseGroups(model);
  for (const auto& [material, group] : groups) {
    if (group.size() < 2 || !material) continue;
    // Everything that can fail comes before the first change to the model, so a refused
    // group leaves the model as it was.
    const std::u16string materialName = material->name();
    const std::u16string meshName = materialName + kMergedMeshSuffix;
    if (model.hasMesh(meshName) || model.material(materialName) != material) continue;
    const std::unordered_set<Instance*> doomed(group.begin(), group.end());
    MergedArrays merged;
    if (!buildMerged(group, merged)) continue;

    if (!model.addMesh(meshName, std::move(merged.positions), std::move(merged.normals),
                       std::move(merged.uvs), std::move(merged.extra), std::move(merged.indices))) {
      continue;  // arrays that fail the mesh checks: the group stays unmerged
    }
    try {
      model.addInstance(meshName, materialName, kIdentityTransform, u"");  // names checked above
    } catch (...) {
      model.meshes.eraseIf([&](const auto& entry) { return entry.first == meshName; });
      throw;
    }
    model.removeInstances(doomed);
  }
}
