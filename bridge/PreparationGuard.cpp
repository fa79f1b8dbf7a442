#include "bridge/PreparationGuard.h"

PreparationGuard::PreparationGuard(ZelkSync& engine, ExportData& model) noexcept
    : engine_(engine), model_(model), meshesBefore_(model.meshes.size()) {}

PreparationGuard::~PreparationGuard() {
  engine_.removeGeneratedInstances(model_);
  engine_.restoreTransforms();
  try {
    model_.pruneMeshesAddedAfter(meshesBefore_);
  } catch (...) {
    // Out of memory: the leftover meshes are unused and go with the next prune.
  }
}
