// The entity stream factory: one case per entity class the core reads.
#include <stdexcept>

#include "kv/entity/Camera.h"
#include "kv/entity/Curve.h"
#include "kv/entity/Entity.h"
#include "kv/entity/Light.h"
#include "kv/entity/Points.h"
#include "kv/entity/Transform.h"
#include "kv/mesh/Mesh.h"
#include "kv/wire/Primitives.h"

namespace kv {

namespace {

// A pooled, cleared entity of the class with this type code; empty for an unknown code.
std::shared_ptr<Entity> createOfType(uint32_t type) {
  switch (type) {
    case Entity::kTransform: return Transform::create();
    case Entity::kCamera: return Camera::create();
    case Entity::kLight: return Light::create();
    case Entity::kMesh: return Mesh::create();
    case Entity::kPoints: return Points::create();
    case Entity::kCurve: return Curve::create();
    default: return nullptr;
  }
}

}  // namespace

std::shared_ptr<Entity> Entity::create(std::istream& in) {
  uint32_t type = 0;
  readValue(in, type);
  std::shared_ptr<Entity> entity = createOfType(type);
  if (entity == nullptr) throw std::runtime_error(kEntityCreateFailed);
  // Should this throw, the half-read entity goes back to its pool with the pointer.
  entity->deserialize(in);
  return entity;
}

}  // namespace kv
