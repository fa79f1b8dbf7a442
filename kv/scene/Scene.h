// The scene: one batch of scene data, the body of a set message. It holds the coordinate
// settings and six lists: assets, entities, constraints, instance infos, property infos and
// instance meshes.
//
// Wire: u64 hash, u32 sectionFlags, then each section whose bit is set, in this order:
//   bit 0 settings (int32 handedness, f32 scaleFactor)
//   bit 1 assets, bit 2 entities, bit 3 constraints, bit 4 instance infos,
//   bit 6 instance meshes, bit 5 property infos (the meshes come first)
// each list a u32 count and its objects in their own encodings (polymorphic ones type code
// first).
//
// The hash is the wrapping sum of the quick hashes of the assets, the entities and the
// instance meshes; settings, constraints and infos do not enter it. A reader recomputes it
// over the scene as it stands after the read and throws std::runtime_error
// "[Korvo] scene hash doesn't match" when it differs.
//
// Empty list entries are skipped by the writer and the hash: a list is written with the
// count of the objects it holds, and its bit is set only when it holds one, so a written
// scene always reads back.
//
// Reading replaces the lists whose bit is set, every entry a fresh pooled object (the ones
// replaced go back to their pools); lists whose bit is clear, and the settings when bit 0 is,
// keep what they held and enter the hash check. Unknown type codes fail the read with their
// factory's text ("Entity::create() failed", "Asset::create() failed",
// "Constraint::create() failed"), a short or inconsistent stream with "Unexpected end of
// data"; the object being read goes back to its pool, so nothing half-read stays in a list
// (the scene itself is then partly read, and create(std::istream&) releases it).
//
// Objects read from a ku::MemoryStream may view its bytes: detach() before the buffer goes.
// Pooled: create() hands out a cleared scene; its releaser clears it, releasing its objects
// to their pools when no one else holds them. One thread uses a scene at a time.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "kv/asset/Asset.h"
#include "kv/entity/Constraint.h"
#include "kv/entity/Transform.h"
#include "kv/scene/InstanceInfo.h"
#include "kv/scene/PropertyInfo.h"
#include "kv/scene/SceneSettings.h"

namespace kv {

inline constexpr const char* kSceneHashMismatch = "[Korvo] scene hash doesn't match";

class Scene {
public:
  // sectionFlags bits.
  static constexpr uint32_t kHasSettings = 0x1;
  static constexpr uint32_t kHasAssets = 0x2;
  static constexpr uint32_t kHasEntities = 0x4;
  static constexpr uint32_t kHasConstraints = 0x8;
  static constexpr uint32_t kHasInstanceInfos = 0x10;
  static constexpr uint32_t kHasPropertyInfos = 0x20;
  static constexpr uint32_t kHasInstanceMeshes = 0x40;

  // A pooled scene in its cleared state.
  static std::shared_ptr<Scene> create();
  // A pooled scene read from the stream; when the read throws, the scene goes back to its
  // pool and the error passes on.
  static std::shared_ptr<Scene> create(std::istream& in);

  // Sets bit 0 and the list bits from the lists (other bits stay), then writes the scene.
  // Entities are written with the flags they have; deriving them is the sender's job.
  void serialize(std::ostream& out);
  // Reads a scene over this one and checks its hash. On failure the scene is partly read.
  void deserialize(std::istream& in);
  uint64_t hash() const;
  // Default settings and flags, every list emptied.
  void clear();
  // Copies every byte its objects borrow into their own storage. Objects shared with
  // others are detached for them too.
  void detach();

  // Meaningful right after serialize or deserialize.
  uint32_t sectionFlags = 0;
  SceneSettings settings;
  std::vector<std::shared_ptr<Asset>> assets;
  // Any entity class from Transform on.
  std::vector<std::shared_ptr<Transform>> entities;
  std::vector<std::shared_ptr<Constraint>> constraints;
  std::vector<std::shared_ptr<InstanceInfo>> instanceInfos;
  std::vector<std::shared_ptr<PropertyInfo>> propertyInfos;
  // Entities, in practice meshes.
  std::vector<std::shared_ptr<Transform>> instanceMeshes;
};

}  // namespace kv
