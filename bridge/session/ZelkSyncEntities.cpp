// The engine's property entities, scene views and camera animations, and the renderer
// commands that send them.
#include <stdexcept>
#include <utility>

#include "bridge/entity/PropertyJson.h"
#include "bridge/link/RenderCommands.h"
#include "platform/TextCodec.h"
#include "bridge/session/ZelkSync.h"

namespace {

// Stores `value` under `key`: an existing entry is overwritten in place, a new key appended.
template <class Value>
Value& assignEntry(OrderedMap<std::u16string, Value>& table, const std::u16string& key, Value value) {
  // A found key is move-assigned in place, so it keeps its position and, for unique_ptr values,
  // the previous object is destroyed. Re-adding a light therefore gives an empty record.
  if (Value* existing = table.find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  table.insert(key, std::move(value));
  // `value` has been moved into the table, so the reference is taken from a second lookup of the
  // stored copy.
  return *table.find(key);
}

template <class Value>
bool eraseEntry(OrderedMap<std::u16string, Value>& table, const std::u16string& key) {
  // The contains check supplies the false result for an absent key; eraseIf then scans the whole
  // table comparing keys.
  if (!table.contains(key)) return false;
  table.eraseIf([&](const auto& entry) { return entry.first == key; });
  return true;
}

nlohmann::json recordArray(const ZelkEntityRecordTable& table) {
  nlohmann::json records = nlohmann::json::array();
  // Records come out in table order, each through its own toJson.
  for (const auto& [id, record] : table) records.push_back(record->toJson());
  return records;
}

}  // namespace

// Only the meta and camera entities carry the path as a field; scene entities and lights get it
// when sceneEntitiesJson and lightsJson build their documents.
void ZelkSync::copyModelFilePathToEntities() {
  metaEntity->modelFilePath = modelFilePath;
  cameraEntity->modelFilePath = modelFilePath;
}

ZelkEntity* ZelkSync::entityForProperties(std::int32_t type, const std::u16string& id) {
  // A failed find (unknown id) becomes nullptr; otherwise the result points at the record's entity
  // member. Camera, meta and solar position ignore `id`.
  auto recordEntity = [](std::unique_ptr<ZelkEntityRecord>* record) {
    return record ? &(*record)->entity : nullptr;
  };
  switch (type) {
    case ET_CAMERA: return &cameraEntity->entity;
    case ET_LIGHT: return recordEntity(lights.find(id));
    case ET_SCENE: return recordEntity(scenes.find(id));
    case ET_META: return &metaEntity->entity;
    // The returned ZelkAnimationEntity* converts implicitly, so animations are edited through the
    // same ZelkEntity interface.
    case ET_ANIM_CAMERA: return cameraAnimation(id);
    case ET_SOLAR_POSITION: return &solarPositionEntity->entity;
    default: return nullptr;
  }
}

ZelkEntity* ZelkSync::entityForPropertyRemoval(std::int32_t type, const std::u16string& id) {
  // Camera animations give nullptr here, so their properties cannot be removed through this path;
  // every other type resolves as in entityForProperties.
  return type == ET_ANIM_CAMERA ? nullptr : entityForProperties(type, id);
}

ZelkEntityRecord& ZelkSync::addLight(const std::u16string& id) {
  return *assignEntry(lights, id, std::make_unique<ZelkEntityRecord>());
}

ZelkEntityRecord& ZelkSync::addSceneEntity(const std::u16string& id) {
  return *assignEntry(scenes, id, std::make_unique<ZelkEntityRecord>());
}

bool ZelkSync::removeLight(const std::u16string& id) { return eraseEntry(lights, id); }

bool ZelkSync::removeSceneEntity(const std::u16string& id) { return eraseEntry(scenes, id); }

void ZelkSync::setPathElementName(const std::u16string& elementId, const std::u16string& name) {
  assignEntry(pathElementNames, elementId, name);
}

bool ZelkSync::removePathElementName(const std::u16string& elementId) {
  return eraseEntry(pathElementNames, elementId);
}

void ZelkSync::addScene(const std::u16string& id, const std::u16string& name, const std::array<float, 9>& camera,
                        float fov) {
  // Scene records queue up until sendScenes; ids are not checked, so adding the same id twice
  // sends it twice.
  sceneRecords.push_back(SceneRecord{id, name, camera, fov});
}

bool ZelkSync::sendScenes(const std::u16string& modelFileName) {
  // An empty name or a failed send leaves the queue intact, so a retry sends the same scenes; it
  // is cleared only after success.
  if (modelFileName.empty()) return false;
  if (!sendSceneListCommand(modelFileName, sceneRecords)) return false;
  sceneRecords.clear();
  return true;
}

std::u16string ZelkSync::sceneEntitiesJson() const {
  nlohmann::json document = nlohmann::json::object();
  // "scenes" is left out when there are no scene entities, but model_file_path is always written.
  // The view built from c_str() ends at the first NUL, so u"a\0b" is written as "a".
  if (!scenes.empty()) document["scenes"] = recordArray(scenes);
  document["model_file_path"] = platform::utf16ToUtf8(std::u16string_view(modelFilePath.c_str()));
  return compactJsonText(document);
}

std::u16string ZelkSync::lightsJson() const {
  nlohmann::json document = nlohmann::json::object();
  if (!lights.empty()) document["lights"] = recordArray(lights);
  if (!pathElementNames.empty()) {
    // Each path element becomes {"id","name"} in table order, under "groups" only when there is at
    // least one.
    nlohmann::json& groups = document["groups"] = nlohmann::json::array();
    for (const auto& [id, name] : pathElementNames)
      groups.push_back({{"id", platform::utf16ToUtf8(std::u16string_view(id.c_str()))},
                        {"name", platform::utf16ToUtf8(std::u16string_view(name.c_str()))}});
  }
  document["model_file_path"] = platform::utf16ToUtf8(std::u16string_view(modelFilePath.c_str()));
  return compactJsonText(document);
}

// These sends return sendTextCommand's result and keep the state. Only sendScenes and
// sendCameraAnimations clear theirs.
bool ZelkSync::sendCamera() const { return sendTextCommand(kCmdCameraJson, cameraEntity->toJsonString()); }

bool ZelkSync::sendMetaData() const { return sendTextCommand(kCmdMetaDataJson, metaEntity->toJsonString()); }

bool ZelkSync::sendSolarPosition() const {
  return sendTextCommand(kCmdSolarPositionJson, solarPositionEntity->toJsonString());
}

bool ZelkSync::sendSceneEntities() const { return sendTextCommand(kCmdScenesJson, sceneEntitiesJson()); }

bool ZelkSync::sendLights() const { return sendTextCommand(kCmdLightsJson, lightsJson()); }

ZelkAnimationEntity& ZelkSync::addCameraAnimation(const std::u16string& name) {
  // An existing name is replaced by a fresh animation before the Name property is set.
  ZelkAnimationEntity& animation = *assignEntry(cameraAnimations, name, std::make_unique<ZelkAnimationEntity>());
  // The length counts the terminating NUL of c_str(), so u"Fly" passes 4.
  animation.setStringProperty(u"Name", name.c_str(), name.size() + 1);
  return animation;
}

ZelkAnimationEntity* ZelkSync::cameraAnimation(const std::u16string& name) {
  std::unique_ptr<ZelkAnimationEntity>* animation = cameraAnimations.find(name);
  return animation ? animation->get() : nullptr;
}

ZelkAnimationEntity* ZelkSync::keyFrameAnimation(std::int32_t type, const std::u16string& name) {
  // Only the camera type has key-frame animations here; other types give nullptr.
  return type == ET_ANIM_CAMERA ? cameraAnimation(name) : nullptr;
}

bool ZelkSync::removeCameraAnimation(const std::u16string& name) { return eraseEntry(cameraAnimations, name); }

std::u16string ZelkSync::cameraAnimationsJson() const {
  nlohmann::json animations = nlohmann::json::array();
  for (const auto& [name, animation] : cameraAnimations) animations.push_back(animation->toJson());
  // Animations are written in table order under the single key "CameraAnimations".
  return compactJsonText(nlohmann::json{{"CameraAnimations", std::move(animations)}});
}

bool ZelkSync::sendCameraAnimations() {
  // The table is cleared only after a successful send. After that, cameraAnimation and
  // entityForProperties give nullptr for those names until they are added again.
  if (!sendTextCommand(kCmdCameraAnimsJson, cameraAnimationsJson())) return false;
  cameraAnimations.clear();
  return true;
}
