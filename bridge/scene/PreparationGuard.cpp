/*
 * Keeps the mesh count from construction; the destructor undoes the preparation against it.
 */
#include "bridge/scene/PreparationGuard.h"

PreparationGuard::PreparationGuard(ScenePreparation& preparation, ExportData& model) noexcept
    : preparation_(preparation), model_(model), meshesBefore_(model.meshes.size()) {}

PreparationGuard::~PreparationGuard() {
  preparation_.removeGeneratedInstances(model_);
  preparation_.restoreTransforms();
  // Pruning comes last, once no instance points at the carrier or baked meshes any more.
  model_.pruneMeshesAddedAfter(meshesBefore_);
}
