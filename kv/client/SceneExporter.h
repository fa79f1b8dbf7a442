// The batch a producer fills for the renderer's scene-sync server: queues of assets, entities,
// infos, instance meshes and references to delete, five callbacks, and the numbering of
// entities by path. An exporter (the asynchronous sender) ships each batch in a send pass.
//
// The producer fills the public fields while no pass runs. Nothing here is locked: while
// isExporting() is true the pass owns every field (it numbers, orders and finally empties the
// queues). Every queued object is present (no empty pointers).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kv/asset/Asset.h"
#include "kv/entity/Transform.h"
#include "kv/scene/InstanceInfo.h"
#include "kv/scene/PropertyInfo.h"
#include "kv/scene/SceneSettings.h"
#include "kv/wire/ObjectRef.h"

namespace kv {

class SceneExporter {
public:
  virtual ~SceneExporter();

  // Empties the queues that a pass consumes; `propertyInfos`, `instanceMeshes`, the
  // callbacks, `settings` and the numbering stay, so every later pass sends those two again
  // until the producer empties them.
  virtual void clear();
  // True while a pass runs.
  virtual bool isExporting() const = 0;
  // Blocks until the last pass ended and passes on the exception it ended with.
  virtual void wait() = 0;
  // Starts a pass over the queues (after waiting for the previous one) and returns at once.
  virtual void startExport() = 0;

  // Numbers `list` by path: an entity takes its path's id, and a path seen for the first time
  // takes the next number (1, 2, ...), kept for the exporter's lifetime. An entity without a
  // path (stripped against an earlier one of the same path) keeps the id it has.
  void assignId(std::vector<std::shared_ptr<Transform>>& list);

  // Copied into the scene of every set message.
  SceneSettings settings;
  // One set message with all of them.
  std::vector<std::shared_ptr<Asset>> assets;
  // One set message each.
  std::vector<std::shared_ptr<Asset>> separateAssets;
  // Sent in the message of `entities`.
  std::vector<std::shared_ptr<Asset>> assetsWithEntities;
  std::vector<std::shared_ptr<Transform>> entities;
  // One set message before the one of `entities`.
  std::vector<std::shared_ptr<Transform>> earlyEntities;
  // The last set message.
  std::vector<std::shared_ptr<Asset>> lateAssets;
  std::vector<std::shared_ptr<InstanceInfo>> instanceInfos;
  std::vector<std::shared_ptr<PropertyInfo>> propertyInfos;
  // One set message each.
  std::vector<std::shared_ptr<Transform>> instanceMeshes;
  // Copied into the three lists of the pass's delete message.
  std::vector<ObjectRef> deleteRefsA, deleteRefsB, deleteRefsC;
  // Called by the pass, on the pass's thread; an empty one is skipped.
  std::function<void()> onPrepare, onBeginSend, onSuccess, onFailure, onComplete;
  // The last id handed out.
  int32_t idCounter = 0;
  std::map<std::string, int32_t> idsByPath;
};

}  // namespace kv
