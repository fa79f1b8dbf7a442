/*
 * Undoes a scene preparation when the guard goes out of scope: generated instances removed,
 * transforms restored, later meshes pruned.
 */
#include "bridge/session/PreparationGuard.h"

PreparationGuard::PreparationGuard(ZelkSync& engine, ExportData& model) noexcept
    : engine_(engine), model_(model), meshesBefore_(model.meshes.size()) {}

// Meshes added after construction are pruned by count, so the model must not lose meshes from
// below that count while the guard lives.
PreparationGuard::~PreparationGuard() {
  engine_.removeGeneratedInstances(model_);
  engine_.restoreTransforms();
  model_.pruneMeshesAddedAfter(meshesBefore_);
}
