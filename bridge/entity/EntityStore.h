#pragma once
// The property entities a session keeps for the renderer: the three fixed records (camera,
// metadata, solar position), the lights and scene entities by id, the display names of light
// groups, and the camera animations by name, with the JSON documents built from them.
// Sending the documents is the session's (it holds the renderer link); this store only keeps
// and prints. Tables iterate in order of first addition, so the documents are the same from
// run to run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/base/OrderedMap.h"
#include "bridge/entity/ZelkAnimationEntity.h"
#include "bridge/entity/ZelkEntityRecord.h"

// Records and animations keyed by the exact UTF-16 id or name.
using ZelkEntityRecordTable = OrderedMap<std::u16string, std::unique_ptr<ZelkEntityRecord>>;
using ZelkAnimationTable = OrderedMap<std::u16string, std::unique_ptr<ZelkAnimationEntity>>;

class EntityStore {
public:
  EntityStore() = default;
  EntityStore(const EntityStore&) = delete;
  EntityStore& operator=(const EntityStore&) = delete;

  // The fixed records, made with the store.
  ZelkEntityRecord& camera() { return *camera_; }
  ZelkEntityRecord& metaData() { return *meta_; }
  ZelkEntityRecord& solarPosition() { return *solarPosition_; }
  const ZelkEntityRecord& camera() const { return *camera_; }
  const ZelkEntityRecord& metaData() const { return *meta_; }
  const ZelkEntityRecord& solarPosition() const { return *solarPosition_; }

  // Copies the host's model path into the metadata and camera records (the others keep none).
  void setModelFilePath(const std::u16string& path);

  // The property map that the entity functions of `type` address: the camera, metadata or
  // solar-position record (id unused), the light or scene-entity record of `id`, or the
  // camera animation named `id` itself (not a key frame). Null for an unknown id or type.
  ZelkEntity* entityForProperties(std::int32_t type, const std::u16string& id);
  // The property map that the host's reset and delete of entity properties address: as
  // entityForProperties, but they leave animation entities alone (null for ET_ANIM_CAMERA).
  ZelkEntity* entityForPropertyRemoval(std::int32_t type, const std::u16string& id);

  // A new empty record under `id`, replacing (and destroying) any earlier one; an id keeps
  // its place in the order of the table.
  ZelkEntityRecord& addLight(const std::u16string& id);
  ZelkEntityRecord& addSceneEntity(const std::u16string& id);
  // Remove the record of `id`; false when there is none.
  bool removeLight(const std::u16string& id);
  bool removeSceneEntity(const std::u16string& id);
  void clearLights() { lights_.clear(); }
  void clearSceneEntities() { scenes_.clear(); }
  // The record of `id`, or null.
  ZelkEntityRecord* light(const std::u16string& id);
  ZelkEntityRecord* sceneEntity(const std::u16string& id);

  // Sets (inserting or overwriting) or removes the display name of a light group.
  void setPathElementName(const std::u16string& elementId, const std::u16string& name);
  bool removePathElementName(const std::u16string& elementId);
  void clearPathElementNames() { pathElementNames_.clear(); }

  // {"model_file_path": modelFilePath, "scenes": [each scene-entity record]} as compact UTF-16
  // text; "scenes" only when there is a record.
  std::u16string sceneEntitiesJson(const std::u16string& modelFilePath) const;
  // {"groups": [{"id","name"} per path element name], "lights": [each light record],
  // "model_file_path": modelFilePath} as compact UTF-16 text; "groups" and "lights" only when
  // not empty.
  std::u16string lightsJson(const std::u16string& modelFilePath) const;

  // A new animation named `name` (replacing and destroying any earlier one with its frames),
  // holding the text property "Name" = `name` and no frames.
  ZelkAnimationEntity& addCameraAnimation(const std::u16string& name);
  // The animation named `name`, or null.
  ZelkAnimationEntity* cameraAnimation(const std::u16string& name);
  // The animation the key-frame functions address: the one named `name` when `type` is
  // ET_ANIM_CAMERA; null for any other type or an unknown name.
  ZelkAnimationEntity* keyFrameAnimation(std::int32_t type, const std::u16string& name);
  // Removes the animation named `name`; false when there is none.
  bool removeCameraAnimation(const std::u16string& name);
  void clearCameraAnimations() { cameraAnimations_.clear(); }
  std::size_t cameraAnimationCount() const { return cameraAnimations_.size(); }
  // {"CameraAnimations": [each animation]} as compact UTF-16 text. Throws
  // std::invalid_argument when a key frame holds a property keyed "T".
  std::u16string cameraAnimationsJson() const;

private:
  // Made in this order with the store.
  std::unique_ptr<ZelkEntityRecord> meta_ = std::make_unique<ZelkEntityRecord>();
  std::unique_ptr<ZelkEntityRecord> camera_ = std::make_unique<ZelkEntityRecord>();
  std::unique_ptr<ZelkEntityRecord> solarPosition_ = std::make_unique<ZelkEntityRecord>();
  ZelkEntityRecordTable lights_;
  ZelkAnimationTable cameraAnimations_;
  ZelkEntityRecordTable scenes_;
  // Light group id -> display name, sent as the "groups" of the lights document.
  OrderedMap<std::u16string, std::u16string> pathElementNames_;
};
