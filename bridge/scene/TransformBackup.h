#pragma once
// What a transform bake changed on an instance, so that the preparation can be undone.
#include "bridge/scene/Instance.h"

struct TransformBackup {
  Instance* instance = nullptr;  // non-owning: an instance of the prepared scene model
  Mesh* mesh = nullptr;          // the instance's mesh before baking
  Transform transform{};         // its matrix before baking
};
