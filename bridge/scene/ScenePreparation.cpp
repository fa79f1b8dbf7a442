#include "bridge/scene/ScenePreparation.h"

#include <algorithm>
#include <string>
#include <utility>

#include "bridge/scene/TransformChecks.h"
#include "bridge/scene/ZelkModelUtils.h"

namespace {

std::u16string decimal(std::size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The end of a carrier leg from coordinate p: the first step that is still at least 0.002
// away from p once rounded to single precision (far from the origin small steps vanish).
float carrierLegEnd(float p) {
  float step = 0.00512052f;
  float end = p + step;
  // Ends for NaN and infinite coordinates too: their difference is NaN or infinite.
  while (end - p < 0.002f) {
    step = 2.0f * step;
    end = end + step;
  }
  return end;
}

}  // namespace

void ScenePreparation::fixTransforms(ExportData& model) {
  std::vector<Instance*> snapshot;
  snapshot.reserve(model.instances.size());
  for (const auto& instance : model.instances) snapshot.push_back(instance.get());

  std::size_t n = 0;
  for (Instance* instance : snapshot) {
    const Transform& m = instance->transform;
    if (isIdentity(m) || (isOrthogonalBasis(m) && !hasExtremeScale(m))) continue;
    const Mesh* source = instance->mesh;
    if (!source) continue;
    const std::u16string name = kBakedMeshPrefix + decimal(n) + source->name;
    ++n;
    // Room for the backup first, so that once the copy is in the model nothing can fail
    // before the instance is switched over.
    transformBackups_.reserve(transformBackups_.size() + 1);
    std::vector<float> positions = ZelkModelUtils::calcWorldVertex(source->positions, m);
    std::vector<float> normals;
    if (source->normals.size() >= 3) normals = ZelkModelUtils::calcWorldNormal(source->normals, m);
    std::vector<float> uvs = source->uvs;
    std::vector<uint8_t> extra = source->extra;
    std::vector<int32_t> indices = source->indices;
    Mesh* baked = model.addMesh(name, std::move(positions), std::move(normals), std::move(uvs),
                                std::move(extra), std::move(indices));
    if (!baked) continue;  // the instance keeps its own mesh and matrix
    transformBackups_.push_back(TransformBackup{instance, instance->mesh, m});
    instance->mesh = baked;
    instance->transform = kIdentityTransform;
  }
}

void ScenePreparation::restoreTransforms() noexcept {
  // Latest first, so that even an instance baked twice ends with its original state.
  for (auto it = transformBackups_.rbegin(); it != transformBackups_.rend(); ++it) {
    it->instance->mesh = it->mesh;
    it->instance->transform = it->transform;
  }
  transformBackups_.clear();
}

Mesh* ScenePreparation::carrierMesh(ExportData& model) {
  float px = 0.0f, py = 0.0f, pz = 0.0f;
  if (!model.instances.empty()) {
    const Mesh* first = model.instances.front()->mesh;
    // An empty mesh has no first vertex to read: the carrier then sits at the origin.
    if (first && first->positions.size() >= 3) {
      px = first->positions[0];
      py = first->positions[1];
      pz = first->positions[2];
    }
  }
  const float x1 = carrierLegEnd(px), y1 = carrierLegEnd(py);
  std::vector<float> positions{px, py, pz, x1, py, pz, px, y1, pz};
  std::vector<float> normals{1, 0, 0, 1, 0, 0, 1, 0, 0};
  std::vector<float> uvs{1, 0, 1, 0, 1, 0};
  std::vector<int32_t> indices{0, 1, 2};
  if (model.hasMesh(kCarrierMeshName)) {
    model.updateCarrierMesh(std::move(positions), std::move(normals), std::move(uvs), {},
                            std::move(indices));
  } else {
    model.addMesh(kCarrierMeshName, std::move(positions), std::move(normals), std::move(uvs), {},
                  std::move(indices));
  }
  return model.mesh(kCarrierMeshName);
}

void ScenePreparation::addGeneratedInstance(ExportData& model, IZelkMaterial* material,
                                            Mesh* carrier) {
  // Room first: an instance in the model that the list does not remember could not be
  // removed again.
  generatedInstances_.reserve(generatedInstances_.size() + 1);
  Instance* added = nullptr;
  if (material && carrier) {
    const Transform transform =
        model.instances.empty() ? kIdentityTransform : model.instances.front()->transform;
    added = model.addInstance(carrier->name, material->name(), transform, kGeneratedInstancePath);
  }
  generatedInstances_.push_back(added);
}

void ScenePreparation::addGeneratedInstances(ExportData& model) {
  Mesh* carrier = carrierMesh(model);
  for (const auto& [name, material] : model.materials) {
    addGeneratedInstance(model, material.get(), carrier);
  }
}

void ScenePreparation::removeGeneratedInstances(ExportData& model) noexcept {
  // Sorted in place and searched, so that removal needs no memory of its own.
  std::sort(generatedInstances_.begin(), generatedInstances_.end());
  std::erase_if(model.instances, [&](const std::shared_ptr<Instance>& instance) {
    return std::binary_search(generatedInstances_.begin(), generatedInstances_.end(),
                              instance.get());
  });
  generatedInstances_.clear();
}
