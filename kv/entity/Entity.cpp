/*
 * Implements the base entity: its wire head, path and type guards, which classes after Entity call
 * first and build on. It also provides clear, which resets the entity for its pool, and clone,
 * which copies the entity part.
 */
#include "kv/entity/Entity.h"

#include "kv/wire/Pool.h"
#include "kv/wire/Primitives.h"

namespace kv {

std::shared_ptr<Entity> Entity::create() { return createPooled<Entity>(); }

Entity::~Entity() = default;

uint32_t Entity::getType() const { return kEntity; }

bool Entity::isGeometry() const { return false; }

void Entity::serialize(std::ostream& out) const {
  // Type code, ids and the path's length in one write; then the path as writeString ends it.
  const uint32_t head[4] = {getType(), uint32_t(id), uint32_t(hostId), wireCount(path.size())};
  writeBytes(out, head, sizeof head);
  writeBytes(out, path.data(), path.size());
  writePadding(out, path.size());
}

void Entity::deserialize(std::istream& in) {
  // The two ids are read as one 8-byte block; the type code was consumed by the factory.
  int32_t ids[2];
  readExact(in, ids, sizeof ids);
  id = ids[0];
  hostId = ids[1];
  readString(in, path);
}

void Entity::detach() {}

void Entity::setupDataFlags() {}

bool Entity::isUnchanged() const { return false; }

bool Entity::isTopologyUnchanged() const { return false; }

bool Entity::strip(const Entity& base) {
  if (base.getType() != getType()) return false;
  // A path equal to the base's is dropped so that it is not resent; merge puts it back when the
  // path is empty.
  if (path == base.path) path.clear();
  return true;
}

bool Entity::merge(const Entity& base) {
  if ((entityFlags & kEntityLocked) != 0 || base.getType() != getType()) return false;
  // An empty path is always taken from the base, even when it was empty before strip.
  if (path.empty()) path = base.path;
  return true;
}

bool Entity::diff(const Entity& e1, const Entity& e2) {
  return (entityFlags & kEntityLocked) == 0 && e1.getType() == e2.getType();
}

// Entity has nothing to interpolate, so only the guard applies. The qualified call keeps a
// subclass's diff from running here.
bool Entity::lerp(const Entity& e1, const Entity& e2, float) { return Entity::diff(e1, e2); }

void Entity::updateBounds() {}

bool Entity::isCompatible(const Entity& other) const {
  return (entityFlags & kEntityLocked) == 0 && other.getType() == getType();
}

void Entity::clear() {
  id = -1;
  hostId = -1;
  path.clear();
  entityFlags &= ~uint32_t(3);
}

uint64_t Entity::hash() const { return 0; }

uint64_t Entity::transformChecksum() const { return 0; }

uint64_t Entity::geometryChecksum() const { return 0; }

uint64_t Entity::vertexCount() const { return 0; }

// The detach flag is ignored because the entity part borrows nothing.
std::shared_ptr<Entity> Entity::clone(bool) const {
  std::shared_ptr<Entity> copy = create();
  copyEntityPart(*copy);
  return copy;
}

bool Entity::isRoot() const { return isRootPath(path); }

void Entity::copyEntityPart(Entity& to) const {
  to.id = id;
  to.hostId = hostId;
  to.path = path;
  to.entityFlags = entityFlags;
}

}  // namespace kv
