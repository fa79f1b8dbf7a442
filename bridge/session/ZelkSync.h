#pragma once
// The bridge's engine: one per session, composed of the lower layers' parts. It owns the
// session's scene model (with the instances of deleted nodes and the material version), the
// property entities (EntityStore), the preparation bookkeeping of sends and saves
// (ScenePreparation), the sync connection (SyncConnection) and the host's model path. The
// renderer commands that send entity JSON live here, where the entities meet the link.
// Members are destroyed in reverse order of declaration: the scene model before the path.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bridge/base/ZelkEnums.h"
#include "bridge/entity/EntityStore.h"
#include "bridge/format/ByteWriter.h"
#include "bridge/link/RenderCommands.h"
#include "bridge/link/SyncConnection.h"
#include "bridge/live/LiveSend.h"
#include "bridge/material/ZelkMaterial.h"
#include "bridge/scene/ExportData.h"
#include "bridge/scene/Instance.h"
#include "bridge/scene/ScenePreparation.h"
#include "bridge/sync/SceneSyncSettings.h"
#include "platform/FileWrite.h"

// One scene view of the fixed-layout scene list (command 4).
using SceneRecord = SceneListEntry;

class ZelkSync {
public:
  ZelkSync();
  virtual ~ZelkSync();
  ZelkSync(const ZelkSync&) = delete;
  ZelkSync& operator=(const ZelkSync&) = delete;

  // --- Scene model ---
  // The scene model; null until the session installs one.
  ExportData* model() { return exportData_.get(); }
  const ExportData* model() const { return exportData_.get(); }
  // Installs `model` (null drops the current one), replacing any earlier one.
  void setModel(std::unique_ptr<ExportData> model) { exportData_ = std::move(model); }
  // Instances in the model; 0 without a model.
  std::size_t instanceCount() const { return exportData_ ? exportData_->instances.size() : 0; }
  // The folder the scene's textures are in; nothing without a scene model.
  void setTextureFolder(const std::u16string& folder);
  // Instances of deleted nodes, removed from the scene model at the next live send and left
  // out of saved files. Non-owning: code that removes instances from the model must drop
  // them here too, or the next live send would act on freed instances.
  const std::unordered_set<Instance*>& deletedInstances() const { return deletedInstances_; }
  void markDeleted(Instance* instance) { deletedInstances_.insert(instance); }

  // --- Model path, export and connection ---
  // The host's model file path, sent with the sync connect and renderer commands; also the
  // camera and metadata records' path. `relevant` enters relevant mode, else it is left.
  void setModelFilePath(const std::u16string& path, bool relevant);
  const std::u16string& modelFilePath() const { return modelFilePath_; }
  // Set by the relevant-model path setter, cleared by the plain one.
  bool relevantMode() const { return relevantMode_; }
  // Whether an export is under way (between ExportStart and ExportEnd).
  void setExporting(bool exporting) { exporting_ = exporting; }
  SyncConnection& connection() { return connection_; }
  const SyncConnection& connection() const { return connection_; }
  bool isConnected() const { return connection_.connected(); }

  // --- Parts ---
  EntityStore& entities() { return entities_; }
  const EntityStore& entities() const { return entities_; }
  ScenePreparation& preparation() { return preparation_; }

  // --- Renderer commands of the entities ---
  // The commands below are one-shots: each builds its whole payload first (so a payload that
  // cannot be built throws before anything is sent), then does nothing when the renderer is
  // not open or a sync connection is held, and otherwise sends on a connection of its own and
  // closes it. They return true only when the whole command was sent; data a command
  // consumes is dropped only then.

  // Appends a scene view to the scene list; repeated ids are kept.
  void addScene(const std::u16string& id, const std::u16string& name,
                const std::array<float, 9>& camera, float fov);
  std::size_t sceneViewCount() const { return sceneRecords_.size(); }
  // Command 4: `modelFileName`, then every scene view. An empty name sends nothing and keeps
  // the list; otherwise the list is emptied once the whole command was sent.
  [[nodiscard]] bool sendScenes(const std::u16string& modelFileName);

  // The entity store's documents with the engine's model path.
  std::u16string sceneEntitiesJson() const;
  std::u16string lightsJson() const;

  // Commands 12, 15 and 22: the camera, metadata and solar-position record's JSON text.
  [[nodiscard]] bool sendCamera() const;
  [[nodiscard]] bool sendMetaData() const;
  [[nodiscard]] bool sendSolarPosition() const;
  // Commands 13 and 14: sceneEntitiesJson and lightsJson.
  [[nodiscard]] bool sendSceneEntities() const;
  [[nodiscard]] bool sendLights() const;
  // Command 18: the camera animations' JSON; the animations are dropped once it was sent
  // whole. Throws std::invalid_argument, before anything is sent, when a key frame holds a
  // property keyed "T".
  [[nodiscard]] bool sendCameraAnimations();

  // Virtual operations in table order: destructor, addMaterial, placeholder,
  // saveRawToFile, faceClockwise, isExporting, converters, sendRaw,
  // sendRawWithInstancePaths, sendProcessed, placeholderValue, placeholderText,
  // setSceneSettings.

  // --- Materials ---
  // The operations of SceneMaterials.h on the scene model; without one they do nothing and
  // find nothing (copyMaterialTextures: nothing to copy, true).

  virtual void addMaterial(const std::u16string& name, const std::u16string& xmlSection);
  bool hasMaterial(const std::u16string& name) const;
  ZelkMaterial* addTemplateMaterial(const std::u16string& name);
  ZelkMaterial* templateMaterial(const std::u16string& name) const;
  void putPlainMaterial(const std::u16string& name, const std::u16string& xmlSection);
  [[nodiscard]] bool copyMaterialTextures(const std::u16string& folder,
                                          std::string* cause = nullptr) const;
  // A new instance of the source's mesh with the source's material (see
  // addInstanceWithMaterial in FallbackMaterial.h); null when it cannot be added.
  Instance* duplicateInstance(const Instance& source, const Transform& transform,
                              const std::u16string& path);
  // Sets the material version when `version` is a MaterialVersion and returns true; any other
  // value is ignored, keeping the current version, and gives false.
  bool setMaterialVersion(int32_t version);
  MaterialVersion materialVersion() const { return materialVersion_; }

  // Does nothing; nothing calls it.
  virtual void placeholder();
  // Writes the scene model as a scene file at `path`, leaving out the instances of deleted
  // nodes. Returns 1 when the whole file was written; otherwise 0, with one diagnostic line
  // naming `path` and the cause, and the file that was there kept (see format/SceneFile.h).
  [[nodiscard]] virtual int saveRawToFile(const std::u16string& path);
  // The face winding of the scene settings (SceneSyncSettings.h); nothing calls it.
  virtual std::int32_t faceClockwise() const;
  // Whether an export is under way (between ExportStart and ExportEnd).
  virtual bool isExporting() const;
  // The converter list of the scene settings; nothing calls it.
  virtual const kv::EntityConverterList& converters() const;

  // --- Live send ---
  // A live send hands the scene model to the renderer over the connection a successful sync
  // connect left open: records and arrays through the transfer block kept for that connection
  // (LiveSend.h), their announcements and the renderer's 4-byte acknowledgements on the
  // connection. Each send first removes the instances of deleted nodes; with no instance left
  // it sends nothing.
  // Otherwise it prepares the scene (baked transforms; carrier instances when
  // `genMatInstances`), transfers it, undoes the preparation on every exit path and drops the
  // meshes no instance uses. A failed transfer closes the connection, marks the sync
  // connection lost, removes the transfer block (the renderer cannot be left half-way through
  // a transfer) and prints one diagnostic line; the scene model is left as a successful send
  // leaves it. Never throws.

  // The engine's scene model, as it stands.
  [[nodiscard]] virtual LiveSendResult sendRaw(bool genMatInstances);
  // As sendRaw, followed by the instance-path section (renderers of version 2.4 and later).
  [[nodiscard]] virtual LiveSendResult sendRawWithInstancePaths(bool genMatInstances);
  // A copy of the scene model whose single-use meshes are merged per material; the engine's
  // scene model is not merged.
  [[nodiscard]] virtual LiveSendResult sendProcessed(bool genMatInstances);

  // Always 0; nothing calls it.
  virtual int32_t placeholderValue() const;
  // Always empty; nothing calls it.
  virtual std::u16string placeholderText() const;

  // --- Scene settings (SceneSyncSettings.h) ---
  // Stores the host's scale, handedness and face winding and rebuilds the converter list.
  virtual void setSceneSettings(float scale, Handness handedness, FaceClockwise winding);
  const kv::SceneSettings& sceneSettings() const { return sceneSync_.sceneSettings(); }

  // --- Scene preparation ---
  // A send or save prepares a scene model (the engine's own or a copy of it) with
  // preparation() and undoes it with PreparationGuard.

  // Removes the instances of deleted nodes from the engine's scene model and empties
  // deletedInstances.
  void applyDeletedInstances();
  // Replaces the five arrays of the engine's mesh `name`, unchecked (the mesh adapter sends
  // arrays it has checked). Does nothing when there is no scene model or no such mesh.
  void updateMesh(const std::u16string& name, std::vector<float> positions,
                  std::vector<float> normals, std::vector<float> uvs, std::vector<uint8_t> extra,
                  std::vector<int32_t> indices);

  // --- Scene file (format/SceneFile.h) ---
  // Writes `model` as a scene document with this engine's info JSON.
  void writeExportData(const ExportData& model, const ByteWriter& writer) const;
  // sceneInfoJson with this engine's plug-in info and material version.
  std::u16string infoJson(const ExportData& model, uint64_t triangleCount) const;
  static uint64_t triangleCount(const ExportData& model);
  // As saveRawToFile (same result), but writes a copy of the scene model whose single-use
  // meshes are merged per material; the engine's scene model is not changed.
  [[nodiscard]] int saveProcessedToFile(const std::u16string& path);
  // The two saves as steps of a larger save that reports once: no diagnostic line; "" when
  // the whole file was written, else the cause. A new file gets the bits `newFile` says.
  [[nodiscard]] std::string writeRawSceneFile(
      const std::u16string& path, platform::NewFile newFile = platform::NewFile::AsCreated) const;
  [[nodiscard]] std::string writeProcessedSceneFile(
      const std::u16string& path, platform::NewFile newFile = platform::NewFile::AsCreated) const;

  // --- Material collection and package info (format/PackageFiles.h) ---
  // materialsXml of the scene model in this engine's material version; empty without one.
  std::u16string materialsXml() const;
  // Writes materialsXml as "zelkmaterial.xml" content to `path`. True when the whole file was
  // written; otherwise false, with one diagnostic line naming `path` and the cause, and the
  // file that was there kept.
  [[nodiscard]] bool saveMaterialToFile(const std::u16string& path) const;
  // saveMaterialToFile as a step of a larger save: no diagnostic line; "" or the cause. A new
  // file gets the bits `newFile` says.
  [[nodiscard]] std::string writeMaterialFile(
      const std::u16string& path, platform::NewFile newFile = platform::NewFile::AsCreated) const;
  // packageInfoJson of the scene model (instances of deleted nodes included).
  std::string packageInfoJson() const;
  // Writes packageInfoJson to `path`, a step of the package: "" or the cause; no diagnostic.
  [[nodiscard]] std::string savePackageInfo(const std::u16string& path) const;

  // Writers to give writeExportData, for the scene document in memory or on the renderer
  // connection; no send of the engine uses them (the live send writes through its own link,
  // live/LiveSend.cpp). toShareMem copies each block to `cursor` and advances it; a block that
  // would pass `end` copies nothing and throws std::length_error. toSocket sends each block on
  // the renderer connection (nothing without one).
  static ByteWriter toShareMem(uint8_t*& cursor, const uint8_t* end);
  static ByteWriter toSocket();

private:
  // Tests reach states no host call can make (a material version outside the enum).
  friend class ZelkSyncTestAccess;

  std::u16string modelFilePath_;
  SceneSyncSettings sceneSync_;
  // The scene model; null until the session installs one.
  std::unique_ptr<ExportData> exportData_;
  std::unordered_set<Instance*> deletedInstances_;
  MaterialVersion materialVersion_ = MAT_V1;
  bool exporting_ = false;
  bool relevantMode_ = false;
  SyncConnection connection_;
  EntityStore entities_;
  std::vector<SceneRecord> sceneRecords_;
  ScenePreparation preparation_;

  // The scene model as the saves write it: without the instances of deleted nodes.
  ExportData savedModel() const;
  // Writes `model` to `path` with the save rules of saveRawToFile; "" or the cause.
  [[nodiscard]] std::string writeSceneFile(const std::u16string& path, const ExportData& model,
                                           platform::NewFile newFile) const;
};
