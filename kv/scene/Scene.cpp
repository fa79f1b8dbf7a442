/*
 * Reads and writes a whole scene. serialize first derives sectionFlags from which lists hold an
 * object, then writes the hash, the flags, the settings and each flagged list. deserialize reads
 * in the same order, replacing only the flagged lists through per-type factories and least item
 * sizes, then recomputes hash() and compares it. The file-local helpers all work on vectors of
 * shared_ptr and pass over null entries.
 */
#include "kv/scene/Scene.h"

#include <stdexcept>

#include "kv/entity/Entity.h"
#include "kv/wire/Lists.h"
#include "kv/wire/Pool.h"
#include "kv/wire/PooledList.h"
#include "kv/wire/Primitives.h"

namespace kv {

namespace {

// Least bytes of each list's objects on the wire.
// An asset: type code, empty name, id.
constexpr size_t kMinAssetBytes = 4 + 4 + 4;
// An entity: type code, id, hostId, empty path, transform flags.
constexpr size_t kMinEntityBytes = 4 + 4 + 4 + 4 + 4;
// A constraint: type code, empty path, no sources.
constexpr size_t kMinConstraintBytes = 4 + 4 + 4;

// A list of only null pointers counts as empty, so its section bit is cleared and none of it is
// written.
template <class T>
bool holdsObject(const std::vector<std::shared_ptr<T>>& list) {
  for (const auto& entry : list) {
    if (entry != nullptr) return true;
  }
  return false;
}

template <class T>
void writeObjects(std::ostream& out, const std::vector<std::shared_ptr<T>>& list) {
  writePooledList(out, list, [](std::ostream& o, const T& object) { object.serialize(o); });
}

// Every entry a fresh object from `create(in)`, stored only once it is read whole.
template <class T, class Create>
void readObjects(std::istream& in, std::vector<std::shared_ptr<T>>& list, size_t minItemBytes,
                 Create&& create) {
  // minItemBytes is the least wire size of one object, so a count of 1000 entities claims at least
  // 20000 further bytes (1000 x 20).
  readList(in, list, minItemBytes,
           [&](std::istream& i, std::shared_ptr<T>& entry) { entry = create(i); });
}

// Every class the entity factory makes derives from Transform (the bare entity, code 0, is
// refused).
std::shared_ptr<Transform> readEntity(std::istream& in) {
  return std::static_pointer_cast<Transform>(Entity::create(in));
}

// Null entries are skipped; an object shared with other holders is detached for them as well,
// since the object itself changes.
template <class T>
void detachAll(const std::vector<std::shared_ptr<T>>& list) {
  for (const auto& entry : list) {
    if (entry != nullptr) entry->detach();
  }
}

}  // namespace

std::shared_ptr<Scene> Scene::create() { return createPooled<Scene>(); }

std::shared_ptr<Scene> Scene::create(std::istream& in) { return readPooled<Scene>(in); }

void Scene::serialize(std::ostream& out) {
  const struct {
    uint32_t bit;
    bool holds;
  } sections[] = {
      {kHasAssets, holdsObject(assets)},
      {kHasEntities, holdsObject(entities)},
      {kHasConstraints, holdsObject(constraints)},
      {kHasInstanceInfos, holdsObject(instanceInfos)},
      {kHasPropertyInfos, holdsObject(propertyInfos)},
      {kHasInstanceMeshes, holdsObject(instanceMeshes)},
  };
  // Bit 0 is set unconditionally because the settings are always written below.
  sectionFlags |= kHasSettings;
  for (const auto& section : sections) {
    // Each of the six list bits is set or cleared from holdsObject; bits outside these and
    // kHasSettings pass through unchanged.
    sectionFlags = section.holds ? sectionFlags | section.bit : sectionFlags & ~section.bit;
  }

  // Written before the sections but computed over the same objects they carry, since empty entries
  // add nothing to it.
  writeValue(out, hash());
  writeU32(out, sectionFlags);
  writeI32(out, settings.handedness);
  writeValue(out, settings.scaleFactor);
  if (sectionFlags & kHasAssets) writeObjects(out, assets);
  if (sectionFlags & kHasEntities) writeObjects(out, entities);
  if (sectionFlags & kHasConstraints) writeObjects(out, constraints);
  if (sectionFlags & kHasInstanceInfos) writeObjects(out, instanceInfos);
  // Instance meshes precede property infos on the wire although their bit is higher; deserialize
  // keeps the same order.
  if (sectionFlags & kHasInstanceMeshes) writeObjects(out, instanceMeshes);
  if (sectionFlags & kHasPropertyInfos) writeObjects(out, propertyInfos);
}

void Scene::deserialize(std::istream& in) {
  uint64_t written = 0;
  // The stored hash is only kept aside here and compared once every section has been read.
  readValue(in, written);
  readValue(in, sectionFlags);
  // With bit 0 clear the previous settings stay as they were.
  if (sectionFlags & kHasSettings) {
    readValue(in, settings.handedness);
    readValue(in, settings.scaleFactor);
  }
  if (sectionFlags & kHasAssets) {
    readObjects(in, assets, kMinAssetBytes, [](std::istream& i) { return Asset::create(i); });
  }
  // Entities and instance meshes both go through readEntity, so each entry must carry a type code
  // of a class derived from Transform.
  if (sectionFlags & kHasEntities) readObjects(in, entities, kMinEntityBytes, readEntity);
  if (sectionFlags & kHasConstraints) {
    readObjects(in, constraints, kMinConstraintBytes,
                [](std::istream& i) { return Constraint::create(i); });
  }
  if (sectionFlags & kHasInstanceInfos) {
    readObjects(in, instanceInfos, InstanceInfo::kMinWireBytes,
                [](std::istream& i) { return InstanceInfo::create(i); });
  }
  if (sectionFlags & kHasInstanceMeshes) {
    readObjects(in, instanceMeshes, kMinEntityBytes, readEntity);
  }
  if (sectionFlags & kHasPropertyInfos) {
    readObjects(in, propertyInfos, PropertyInfo::kMinWireBytes,
                [](std::istream& i) { return PropertyInfo::create(i); });
  }
  // The recomputed sum also covers lists this read did not replace, so assets or entities left
  // from before count too. When this throws, the scene stays partly read.
  if (hash() != written) throw std::runtime_error(kSceneHashMismatch);
}

// The three sums wrap on uint64 overflow. Constraints, infos and settings do not enter the hash,
// so changing only those leaves it the same.
uint64_t Scene::hash() const {
  const auto assetHash = [](const Asset& asset) { return asset.hash(); };
  const auto entityHash = [](const Transform& entity) { return entity.hash(); };
  return sumOver(assets, assetHash) + sumOver(entities, entityHash) +
         sumOver(instanceMeshes, entityHash);
}

// Emptying the lists drops this scene's hold on each object; an object returns to its pool once no
// one else holds it.
void Scene::clear() {
  sectionFlags = 0;
  settings = SceneSettings();
  assets.clear();
  entities.clear();
  constraints.clear();
  instanceInfos.clear();
  propertyInfos.clear();
  instanceMeshes.clear();
}

void Scene::detach() {
  detachAll(assets);
  detachAll(entities);
  detachAll(constraints);
  detachAll(instanceInfos);
  detachAll(propertyInfos);
  detachAll(instanceMeshes);
}

}  // namespace kv
