#pragma once
// Undoes a scene preparation when it goes out of scope, on every exit path, so that a send
// or save that fails or throws half-way leaves the scene model as it found it: the carrier
// instances go, baked instances get their meshes and matrices back, and the meshes the
// preparation added and nothing uses any more are dropped.
//
// Make the guard right after the model is chosen and before the first preparation step.
// When the prepared model is a copy, declare the guard after the copy so that the copy
// outlives it (restoring touches instances the copy shares with the engine's model).
#include <cstddef>

#include "bridge/scene/ExportData.h"
#include "bridge/scene/ScenePreparation.h"

class PreparationGuard {
public:
  PreparationGuard(ScenePreparation& preparation, ExportData& model) noexcept;
  ~PreparationGuard();
  PreparationGuard(const PreparationGuard&) = delete;
  PreparationGuard& operator=(const PreparationGuard&) = delete;

private:
  ScenePreparation& preparation_;
  ExportData& model_;
  std::size_t meshesBefore_;  // preparation only appends to the mesh table
};
