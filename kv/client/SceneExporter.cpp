#include "kv/client/SceneExporter.h"

namespace kv {

SceneExporter::~SceneExporter() = default;

void SceneExporter::clear() {
  assets.clear();
  separateAssets.clear();
  assetsWithEntities.clear();
  entities.clear();
  earlyEntities.clear();
  lateAssets.clear();
  instanceInfos.clear();
  deleteRefsA.clear();
  deleteRefsB.clear();
  deleteRefsC.clear();
}

void SceneExporter::assignId(std::vector<std::shared_ptr<Transform>>& list) {
  for (const std::shared_ptr<Transform>& entity : list) {
    // An empty path would make every stripped entity share one number.
    if (entity->path.empty()) continue;
    int32_t& id = idsByPath[entity->path];
    if (id == 0) id = ++idCounter;
    entity->id = id;
  }
}

}  // namespace kv
