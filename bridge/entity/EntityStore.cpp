/*
 * Keeps the three fixed records (camera, metadata, solar position) and ordered tables of lights,
 * scene entities, light-group names and camera animations, and prints them as JSON documents.
 * Every table edit goes through two helpers. assignEntry overwrites an existing key in place, so a
 * re-added id keeps its position. eraseEntry checks for the key first, so a removal reports
 * whether anything was there. Property lookups pick a record or animation by the entity type tag;
 * printing converts each UTF-16 text to UTF-8 and hands the document to compactJsonText for the
 * UTF-16 result.
 */
#include "bridge/entity/EntityStore.h"

#include <utility>

#include "bridge/base/ZelkEnums.h"
#include "bridge/entity/PropertyJson.h"
#include "platform/TextCodec.h"

namespace {

// Stores `value` under `key`: an existing entry is overwritten in place, a new key appended.
template <class Value>
Value& assignEntry(OrderedMap<std::u16string, Value>& table, const std::u16string& key,
                   Value value) {
  // find gives a pointer into the table. Assigning through it destroys the earlier value, so a
  // reference returned for the old record no longer refers to a live object.
  if (Value* existing = table.find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  table.insert(key, std::move(value));
  // The value was moved into the table, so the returned reference is taken from a second lookup
  // rather than from the argument.
  return *table.find(key);
}

template <class Value>
bool eraseEntry(OrderedMap<std::u16string, Value>& table, const std::u16string& key) {
  // The presence test makes the result tell whether anything was removed; keys are unique, so
  // eraseIf drops at most one entry.
  if (!table.contains(key)) return false;
  table.eraseIf([&](const auto& entry) { return entry.first == key; });
  return true;
}

// One element per record in table order; callers skip the member instead of sending an empty
// array.
nlohmann::json recordArray(const ZelkEntityRecordTable& table) {
  nlohmann::json records = nlohmann::json::array();
  for (const auto& [id, record] : table) records.push_back(record->toJson());
  return records;
}

}  // namespace

// Only these two records carry a path, so only their JSON gets "model_file_path".
void EntityStore::setModelFilePath(const std::u16string& path) {
  meta_->modelFilePath = path;
  camera_->modelFilePath = path;
}

ZelkEntity* EntityStore::entityForProperties(std::int32_t type, const std::u16string& id) {
  // Maps the table's slot pointer to the record's entity, letting a missing id fall through as
  // null.
  auto recordEntity = [](std::unique_ptr<ZelkEntityRecord>* record) {
    return record ? &(*record)->entity : nullptr;
  };
  switch (type) {
    case ET_CAMERA: return &camera_->entity;
    case ET_LIGHT: return recordEntity(lights_.find(id));
    case ET_SCENE: return recordEntity(scenes_.find(id));
    case ET_META: return &meta_->entity;
    // The animation is itself a ZelkEntity, so this addresses its own properties, never a key
    // frame's.
    case ET_ANIM_CAMERA: return cameraAnimation(id);
    case ET_SOLAR_POSITION: return &solarPosition_->entity;
    default: return nullptr;
  }
}

ZelkEntity* EntityStore::entityForPropertyRemoval(std::int32_t type, const std::u16string& id) {
  // Reset and delete requests for animations get null here, so they leave animation properties
  // alone.
  return type == ET_ANIM_CAMERA ? nullptr : entityForProperties(type, id);
}

ZelkEntityRecord& EntityStore::addLight(const std::u16string& id) {
  // A fresh record each time, so adding an id that exists empties its properties and path.
  return *assignEntry(lights_, id, std::make_unique<ZelkEntityRecord>());
}

ZelkEntityRecord& EntityStore::addSceneEntity(const std::u16string& id) {
  return *assignEntry(scenes_, id, std::make_unique<ZelkEntityRecord>());
}

bool EntityStore::removeLight(const std::u16string& id) { return eraseEntry(lights_, id); }

bool EntityStore::removeSceneEntity(const std::u16string& id) { return eraseEntry(scenes_, id); }

ZelkEntityRecord* EntityStore::light(const std::u16string& id) {
  std::unique_ptr<ZelkEntityRecord>* record = lights_.find(id);
  return record ? record->get() : nullptr;
}

ZelkEntityRecord* EntityStore::sceneEntity(const std::u16string& id) {
  std::unique_ptr<ZelkEntityRecord>* record = scenes_.find(id);
  return record ? record->get() : nullptr;
}

void EntityStore::setPathElementName(const std::u16string& elementId, const std::u16string& name) {
  assignEntry(pathElementNames_, elementId, name);
}

bool EntityStore::removePathElementName(const std::u16string& elementId) {
  return eraseEntry(pathElementNames_, elementId);
}

std::u16string EntityStore::sceneEntitiesJson(const std::u16string& modelFilePath) const {
  nlohmann::json document = nlohmann::json::object();
  if (!scenes_.empty()) document["scenes"] = recordArray(scenes_);
  // Building the view from c_str() stops at the first zero unit, so a path with an embedded zero
  // is cut there.
  document["model_file_path"] = platform::utf16ToUtf8(std::u16string_view(modelFilePath.c_str()));
  return compactJsonText(document);
}

std::u16string EntityStore::lightsJson(const std::u16string& modelFilePath) const {
  nlohmann::json document = nlohmann::json::object();
  if (!lights_.empty()) document["lights"] = recordArray(lights_);
  if (!pathElementNames_.empty()) {
    // One {"id","name"} object per light group, in order of first addition.
    nlohmann::json& groups = document["groups"] = nlohmann::json::array();
    for (const auto& [id, name] : pathElementNames_)
      groups.push_back({{"id", platform::utf16ToUtf8(std::u16string_view(id.c_str()))},
                        {"name", platform::utf16ToUtf8(std::u16string_view(name.c_str()))}});
  }
  document["model_file_path"] = platform::utf16ToUtf8(std::u16string_view(modelFilePath.c_str()));
  return compactJsonText(document);
}

ZelkAnimationEntity& EntityStore::addCameraAnimation(const std::u16string& name) {
  ZelkAnimationEntity& animation =
      *assignEntry(cameraAnimations_, name, std::make_unique<ZelkAnimationEntity>());
  // The length plus one stores the terminating zero unit as PT_TEXT expects; "Fly" stores 4 units,
  // 8 bytes.
  animation.setStringProperty(u"Name", name.c_str(), name.size() + 1);
  return animation;
}

ZelkAnimationEntity* EntityStore::cameraAnimation(const std::u16string& name) {
  std::unique_ptr<ZelkAnimationEntity>* animation = cameraAnimations_.find(name);
  return animation ? animation->get() : nullptr;
}

// Only camera animations have key frames; every other type gives null.
ZelkAnimationEntity* EntityStore::keyFrameAnimation(std::int32_t type, const std::u16string& name) {
  return type == ET_ANIM_CAMERA ? cameraAnimation(name) : nullptr;
}

bool EntityStore::removeCameraAnimation(const std::u16string& name) {
  return eraseEntry(cameraAnimations_, name);
}

std::u16string EntityStore::cameraAnimationsJson() const {
  nlohmann::json animations = nlohmann::json::array();
  for (const auto& [name, animation] : cameraAnimations_) animations.push_back(animation->toJson());
  // An invalid_argument thrown by a key frame's toJson propagates out, so no text is returned.
  return compactJsonText(nlohmann::json{{"CameraAnimations", std::move(animations)}});
}
