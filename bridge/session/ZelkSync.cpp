// The engine's own operations: the scene model and material forwards, the model path, and the
// renderer commands that send the entity store's documents.
#include "bridge/session/ZelkSync.h"

#include <utility>

#include "bridge/scene/FallbackMaterial.h"
#include "bridge/scene/SceneMaterials.h"

ZelkSync::ZelkSync() = default;
ZelkSync::~ZelkSync() = default;

void ZelkSync::placeholder() {}

std::int32_t ZelkSync::faceClockwise() const { return sceneSync_.faceClockwise(); }

bool ZelkSync::isExporting() const { return exporting_; }

const kv::EntityConverterList& ZelkSync::converters() const { return sceneSync_.converters(); }

int32_t ZelkSync::placeholderValue() const { return 0; }

std::u16string ZelkSync::placeholderText() const { return {}; }

void ZelkSync::setSceneSettings(float scale, Handness handedness, FaceClockwise winding) {
  sceneSync_.setSceneSettings(scale, handedness, winding);
}

// --- Scene model ---

void ZelkSync::setTextureFolder(const std::u16string& folder) {
  // Without a scene model the folder is dropped, not kept for a model installed later.
  if (exportData_) exportData_->textureFolder = folder;
}

void ZelkSync::applyDeletedInstances() {
  if (exportData_) exportData_->removeInstances(deletedInstances_);
  // Cleared even without a model, so pointers into a dropped model are never acted on by a later
  // send.
  deletedInstances_.clear();
}

void ZelkSync::updateMesh(const std::u16string& name, std::vector<float> positions,
                          std::vector<float> normals, std::vector<float> uvs,
                          std::vector<uint8_t> extra, std::vector<int32_t> indices) {
  // The arrays are taken by value and moved in, so the mesh takes over the caller's buffers; with
  // no model or no mesh of that name they are simply discarded.
  Mesh* target = exportData_ ? exportData_->mesh(name) : nullptr;
  if (!target) return;
  target->positions = std::move(positions);
  target->normals = std::move(normals);
  target->uvs = std::move(uvs);
  target->extra = std::move(extra);
  target->indices = std::move(indices);
}

void ZelkSync::setModelFilePath(const std::u16string& path, bool relevant) {
  relevantMode_ = relevant;
  modelFilePath_ = path;
  // The entity store keeps its own copy of the path, which it uses when it builds its records.
  entities_.setModelFilePath(path);
}

// --- Materials ---

void ZelkSync::addMaterial(const std::u16string& name, const std::u16string& xmlSection) {
  if (exportData_) addPlainMaterial(*exportData_, name, xmlSection);
}

bool ZelkSync::hasMaterial(const std::u16string& name) const {
  return exportData_ && hasMaterialNamed(*exportData_, name);
}

ZelkMaterial* ZelkSync::addTemplateMaterial(const std::u16string& name) {
  // The leading :: calls the free function of SceneMaterials.h; without it the call would resolve
  // to this member and recurse.
  return exportData_ ? ::addTemplateMaterial(*exportData_, name) : nullptr;
}

ZelkMaterial* ZelkSync::templateMaterial(const std::u16string& name) const {
  return exportData_ ? ::templateMaterial(*exportData_, name) : nullptr;
}

void ZelkSync::putPlainMaterial(const std::u16string& name, const std::u16string& xmlSection) {
  if (exportData_) ::putPlainMaterial(*exportData_, name, xmlSection);
}

bool ZelkSync::copyMaterialTextures(const std::u16string& folder, std::string* cause) const {
  // No model counts as success, so a package build goes on; `cause` is left untouched then.
  return !exportData_ || ::copyMaterialTextures(*exportData_, materialVersion_, folder, cause);
}

Instance* ZelkSync::duplicateInstance(const Instance& source, const Transform& transform,
                                      const std::u16string& path) {
  // Both the mesh and the material are needed because the new instance is added by their names,
  // looked up again in the engine's model.
  if (!exportData_ || !source.mesh || !source.material) return nullptr;
  return addInstanceWithMaterial(*exportData_, materialVersion_, source.mesh->name,
                                 source.material->name(), transform, path);
}

bool ZelkSync::setMaterialVersion(int32_t version) {
  // Only the two enum values are accepted; any other integer, such as -1, returns false and keeps
  // the current version.
  if (version != MAT_V1 && version != MAT_V2) return false;
  materialVersion_ = static_cast<MaterialVersion>(version);
  return true;
}

// --- Renderer commands of the entities ---

void ZelkSync::addScene(const std::u16string& id, const std::u16string& name,
                        const std::array<float, 9>& camera, float fov) {
  // Views are appended in call order, so the scene list is sent in the order the host added them.
  sceneRecords_.push_back(SceneRecord{id, name, camera, fov});
}

bool ZelkSync::sendScenes(const std::u16string& modelFileName) {
  if (modelFileName.empty()) return false;
  if (!sendSceneListCommand(modelFileName, sceneRecords_)) return false;
  // Emptied only after the whole command went out, so a failed or skipped send keeps the views for
  // a retry.
  sceneRecords_.clear();
  return true;
}

std::u16string ZelkSync::sceneEntitiesJson() const {
  return entities_.sceneEntitiesJson(modelFilePath_);
}

std::u16string ZelkSync::lightsJson() const { return entities_.lightsJson(modelFilePath_); }

bool ZelkSync::sendCamera() const {
  // The JSON text is built as the argument before sendTextCommand runs, so a payload that throws
  // sends nothing.
  return sendTextCommand(kCmdCameraJson, entities_.camera().toJsonString());
}

bool ZelkSync::sendMetaData() const {
  return sendTextCommand(kCmdMetaDataJson, entities_.metaData().toJsonString());
}

bool ZelkSync::sendSolarPosition() const {
  return sendTextCommand(kCmdSolarPositionJson, entities_.solarPosition().toJsonString());
}

bool ZelkSync::sendSceneEntities() const {
  return sendTextCommand(kCmdScenesJson, sceneEntitiesJson());
}

bool ZelkSync::sendLights() const { return sendTextCommand(kCmdLightsJson, lightsJson()); }

bool ZelkSync::sendCameraAnimations() {
  // The animations are cleared only when the whole command was sent; a failed or skipped send
  // keeps them for the next call.
  if (!sendTextCommand(kCmdCameraAnimsJson, entities_.cameraAnimationsJson())) return false;
  entities_.clearCameraAnimations();
  return true;
}
