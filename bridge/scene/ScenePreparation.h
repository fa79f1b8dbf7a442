#pragma once
// What a send or save does to a scene model before writing it, and remembers so it can be
// undone: transform bakes and carrier instances. The model prepared is the engine's own or a
// copy of it; PreparationGuard runs removeGeneratedInstances and restoreTransforms on every
// exit path. Both lists are empty outside a send.
#include <vector>

#include "bridge/material/IZelkMaterial.h"
#include "bridge/scene/ExportData.h"
#include "bridge/scene/Instance.h"
#include "bridge/scene/TransformBackup.h"

// Path of the carrier instances that make every material of a send used at least once.
inline constexpr char16_t kGeneratedInstancePath[] = u"@zelk@gen@";
// Prefix of the mesh copies into which degenerate transforms are baked.
inline constexpr char16_t kBakedMeshPrefix[] = u"@zelkfix@";

class ScenePreparation {
public:
  ScenePreparation() = default;
  ScenePreparation(const ScenePreparation&) = delete;
  ScenePreparation& operator=(const ScenePreparation&) = delete;

  // Bakes every instance whose matrix is not the identity and has non-orthogonal axes or an
  // axis of extreme length (see TransformChecks.h): adds a world-space copy of its mesh named
  // "@zelkfix@" + n + mesh name (n counts the bakes of this call from 0), records a
  // TransformBackup, and points the instance at the copy with the identity matrix. An
  // instance whose copy cannot be added (name taken, arrays that fail the mesh checks) is
  // left as it is, with no backup.
  void fixTransforms(ExportData& model);
  // Gives every backed-up instance its mesh and matrix back and empties the backups. Baked
  // meshes stay in their model until pruned. Never throws.
  void restoreTransforms() noexcept;

  // The one-triangle carrier mesh "@g@m@zelk_" of `model`, added or updated in place: a tiny
  // triangle at the first vertex of the first instance's mesh (the origin when there is no
  // instance or that mesh has no vertex), its legs at least 0.002 long in single precision.
  static Mesh* carrierMesh(ExportData& model);
  // Adds a carrier instance of `material` to `model` (matrix of the first instance, or the
  // identity; path "@zelk@gen@") and remembers it, null when refused.
  void addGeneratedInstance(ExportData& model, IZelkMaterial* material, Mesh* carrier);
  // The carrier mesh and one carrier instance per material of `model`, in table order.
  void addGeneratedInstances(ExportData& model);
  // Removes the remembered carrier instances from `model` (the others keep their order) and
  // forgets them. The carrier mesh stays until pruned. Never throws.
  void removeGeneratedInstances(ExportData& model) noexcept;

  // Carrier instances added for the current send, in order; null where one was refused.
  // Non-owning.
  const std::vector<Instance*>& generatedInstances() const { return generatedInstances_; }
  // Instances baked for the current send, in the order they were baked.
  const std::vector<TransformBackup>& transformBackups() const { return transformBackups_; }

private:
  std::vector<Instance*> generatedInstances_;
  std::vector<TransformBackup> transformBackups_;
};
