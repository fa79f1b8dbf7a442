#pragma once
// The bridge's engine: one per session. It owns the session's scene model and the
// bookkeeping that sends and saves need. Fields are public because the send, save,
// connect and adapter code works on them directly; their declaration order is the
// construction order and destruction runs in reverse (the scene model before
// modelFilePath). The fields and operations of the other bridge areas (scene settings,
// entity records, camera animations, preparation bookkeeping) join where their names stand
// in parentheses.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bridge/format/ByteWriter.h"
#include "bridge/scene/ExportData.h"
#include "bridge/scene/Instance.h"
#include "bridge/base/OrderedMap.h"
#include "bridge/link/RenderCommands.h"
#include "bridge/live/LiveSend.h"
#include "bridge/scene/TransformBackup.h"
#include "bridge/entity/ZelkAnimationEntity.h"
#include "bridge/entity/ZelkEntityRecord.h"
#include "bridge/base/ZelkEnums.h"

// One scene view of the fixed-layout scene list (command 4).
using SceneRecord = SceneListEntry;

// Records and animations keyed by the exact UTF-16 id or name. The tables iterate in order of
// first addition, so the documents built from them are the same from run to run.
using ZelkEntityRecordTable = OrderedMap<std::u16string, std::unique_ptr<ZelkEntityRecord>>;
using ZelkAnimationTable = OrderedMap<std::u16string, std::unique_ptr<ZelkAnimationEntity>>;

// Path of the carrier instances that make every material of a send used at least once.
inline constexpr char16_t kGeneratedInstancePath[] = u"@zelk@gen@";
// Prefix of the mesh copies into which degenerate transforms are baked.
inline constexpr char16_t kBakedMeshPrefix[] = u"@zelkfix@";

class ZelkSync {
public:
  ZelkSync();
  virtual ~ZelkSync();
  ZelkSync(const ZelkSync&) = delete;
  ZelkSync& operator=(const ZelkSync&) = delete;

  // --- Property entities, scene views and camera animations ---
  // The renderer commands below are one-shots: each builds its whole payload first (so a
  // payload that cannot be built throws before anything is sent), then does nothing when the
  // renderer is not open or a sync connection is held, and otherwise sends on a connection of
  // its own and closes it. They return true only when the whole command was sent; data a
  // command consumes is dropped only then.

  // Copies `modelFilePath` into the metadata and camera records (the others keep no path).
  void copyModelFilePathToEntities();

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

  // Sets (inserting or overwriting) or removes the display name of a light group.
  void setPathElementName(const std::u16string& elementId, const std::u16string& name);
  bool removePathElementName(const std::u16string& elementId);

  // Appends a scene view to `sceneRecords`; repeated ids are kept.
  void addScene(const std::u16string& id, const std::u16string& name, const std::array<float, 9>& camera,
                float fov);
  // Command 4: `modelFileName`, then every scene view. An empty name sends nothing and keeps
  // the list; otherwise the list is emptied once the whole command was sent.
  bool sendScenes(const std::u16string& modelFileName);

  // {"model_file_path": modelFilePath, "scenes": [each scene-entity record]} as compact UTF-16
  // text; "scenes" only when there is a record.
  std::u16string sceneEntitiesJson() const;
  // {"groups": [{"id","name"} per path element name], "lights": [each light record],
  // "model_file_path": modelFilePath} as compact UTF-16 text; "groups" and "lights" only when
  // not empty.
  std::u16string lightsJson() const;

  // Commands 12, 15 and 22: the camera, metadata and solar-position record's JSON text.
  bool sendCamera() const;
  bool sendMetaData() const;
  bool sendSolarPosition() const;
  // Commands 13 and 14: sceneEntitiesJson and lightsJson.
  bool sendSceneEntities() const;
  bool sendLights() const;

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
  // {"CameraAnimations": [each animation]} as compact UTF-16 text. Throws
  // std::invalid_argument when a key frame holds a property keyed "T".
  std::u16string cameraAnimationsJson() const;
  // Command 18: cameraAnimationsJson; the animations are dropped once it was sent whole.
  // Throws as cameraAnimationsJson does, before anything is sent.
  bool sendCameraAnimations();

  // Virtual operations in table order: destructor, addMaterial, placeholder,
  // saveRawToFile, faceClockwise, isExporting, converters, sendRaw,
  // sendRawWithInstancePaths, sendProcessed, placeholderValue, placeholderText,
  // setSceneSettings. Those not declared here arrive with the scene settings and the live
  // send, each at its place in this order.

  // --- Materials ---
  // Material names are stored with each '/' replaced by '@' (see MaterialNames.h).

  // Stores a plain material {name, xmlSection} when the scene model holds no material of
  // that name; otherwise (or without a scene model) does nothing.
  virtual void addMaterial(const std::u16string& name, const std::u16string& xmlSection);
  // Whether the scene model holds a material under the name.
  bool hasMaterial(const std::u16string& name) const;
  // Stores a new template material (MT_CUSTOM, no properties) under the name and returns it;
  // null, changing nothing, when a material of the name exists or there is no scene model.
  ZelkMaterial* addTemplateMaterial(const std::u16string& name);
  // The template material of the name; null for a plain material or an unknown name.
  ZelkMaterial* templateMaterial(const std::u16string& name) const;
  // A new instance of the source's mesh with the source's material (see
  // addInstanceWithMaterial in FallbackMaterial.h); null when it cannot be added.
  Instance* duplicateInstance(const Instance& source, const Transform& transform,
                              const std::u16string& path);
  // Copies the texture files of every template material into the existing `folder` under
  // their own file names, each file once, materials in table order. Only in MAT_V2; in any
  // other version nothing is copied. True when every copy succeeded; false at the first
  // failed copy, leaving the rest uncopied. Two different files with one file name land on
  // the same target; the later one replaces the earlier, and a diagnostic line says so.
  bool copyMaterialTextures(const std::u16string& folder) const;
  // Sets materialVersion when `version` is a MaterialVersion and returns true; any other
  // value is ignored, keeping the current version, and gives false.
  bool setMaterialVersion(int32_t version);
  // What a host script's AddMaterial does: adds a plain material (addMaterial) when the name
  // is new, replaces the XML of an existing plain material, leaves a template material alone.
  void putPlainMaterial(const std::u16string& name, const std::u16string& xmlSection);

  // Does nothing; nothing calls it.
  virtual void placeholder();
  // Writes the scene model as a scene file at `path`, leaving out the instances of deleted
  // nodes. Returns 1 when the whole file was written; otherwise 0, with one diagnostic line
  // naming `path` and the cause, and the file that was there kept (see format/SceneFile.h).
  virtual int saveRawToFile(const std::u16string& path);
  // Whether an export is under way (between ExportStart and ExportEnd).
  virtual bool isExporting() const;

  // --- Live send ---
  // A live send hands the scene model to the renderer over the connection a successful sync
  // connect left open: records and arrays through the transfer block kept for that connection
  // (LiveSend.h), their announcements and the renderer's 4-byte acknowledgements on the
  // connection. Each send first removes the instances of deleted nodes; with no instance left
  // it sends nothing.
  // Otherwise it prepares the scene (baked transforms; carrier instances when
  // `genMatInstances`), transfers it, undoes the preparation on every exit path and drops the
  // meshes no instance uses. A failed transfer closes the connection, clears `connected`,
  // removes the transfer block (the renderer cannot be left half-way through a transfer) and
  // prints one diagnostic line; the scene model is left as a successful send leaves it.
  // Never throws.

  // The engine's scene model, as it stands.
  virtual LiveSendResult sendRaw(bool genMatInstances);
  // As sendRaw, followed by the instance-path section (renderers of version 2.4 and later).
  virtual LiveSendResult sendRawWithInstancePaths(bool genMatInstances);
  // A copy of the scene model whose single-use meshes are merged per material; the engine's
  // scene model is not merged.
  virtual LiveSendResult sendProcessed(bool genMatInstances);

  // Always 0; nothing calls it.
  virtual int32_t placeholderValue() const;
  // Always empty; nothing calls it.
  virtual std::u16string placeholderText() const;

  // --- Scene preparation ---
  // A send or save prepares a scene model (the engine's own or a copy of it) with these and
  // undoes the preparation with PreparationGuard, which runs removeGeneratedInstances and
  // restoreTransforms on every exit path.

  // Bakes every instance whose matrix is not the identity and has non-orthogonal axes or an
  // axis of extreme length (see TransformChecks.h): adds a world-space copy of its mesh named
  // "@zelkfix@" + n + mesh name (n counts the bakes of this call from 0), records a
  // TransformBackup, and points the instance at the copy with the identity matrix. An
  // instance whose copy cannot be added (name taken, arrays that fail the mesh checks after
  // updateMesh) is left as it is, with no backup.
  void fixTransforms(ExportData& model);
  // Gives every backed-up instance its mesh and matrix back and empties transformBackups.
  // Baked meshes stay in their model until pruned. Never throws.
  void restoreTransforms() noexcept;

  // The one-triangle carrier mesh "@g@m@zelk_" of `model`, added or updated in place: a tiny
  // triangle at the first vertex of the first instance's mesh (the origin when there is no
  // instance or that mesh has no vertex), its legs at least 0.002 long in single precision.
  static Mesh* carrierMesh(ExportData& model);
  // Adds a carrier instance of `material` to `model` (matrix of the first instance, or the
  // identity; path "@zelk@gen@") and remembers it in generatedInstances, null when refused.
  void addGeneratedInstance(ExportData& model, IZelkMaterial* material, Mesh* carrier);
  // The carrier mesh and one carrier instance per material of `model`, in table order.
  void addGeneratedInstances(ExportData& model);
  // Removes the remembered carrier instances from `model` (the others keep their order) and
  // empties generatedInstances. The carrier mesh stays until pruned. Never throws.
  void removeGeneratedInstances(ExportData& model) noexcept;

  // Removes the instances of deleted nodes from the engine's scene model and empties
  // deletedInstances.
  void applyDeletedInstances();
  // Replaces the five arrays of the engine's mesh `name`, unchecked (the mesh adapter sends
  // arrays it has checked). Does nothing when there is no scene model or no such mesh.
  void updateMesh(const std::u16string& name, std::vector<float> positions,
                  std::vector<float> normals, std::vector<float> uvs, std::vector<uint8_t> extra,
                  std::vector<int32_t> indices);

  // Path of the host's model file, sent with the sync connect and renderer commands.
  std::u16string modelFilePath;
  // (sceneSettings, winding)
  // The scene model; null until the session installs one.
  std::unique_ptr<ExportData> exportData;
  bool exporting = false;
  // (entityConverters)
  // Whether a sync connect holds the renderer connection open.
  bool connected = false;
  // Identity of the command client's connection that this engine's sync connect made.
  std::uint64_t connectionId = 0;
  // Extra text of the relevant-model sync connect ("proxyparent=" + path).
  std::u16string connectArgument;
  // Set by the relevant-model path setter, cleared by the plain one.
  bool relevantMode = false;
  // The three fixed property entities, made in this order with the engine.
  std::unique_ptr<ZelkEntityRecord> metaEntity = std::make_unique<ZelkEntityRecord>();
  std::unique_ptr<ZelkEntityRecord> cameraEntity = std::make_unique<ZelkEntityRecord>();
  std::unique_ptr<ZelkEntityRecord> solarPositionEntity = std::make_unique<ZelkEntityRecord>();
  ZelkEntityRecordTable lights;
  ZelkAnimationTable cameraAnimations;
  // Scene-entity records (command 13); the scene views of command 4 are `sceneRecords`.
  ZelkEntityRecordTable scenes;
  // Light group id -> display name, sent as the "groups" of the lights document.
  OrderedMap<std::u16string, std::u16string> pathElementNames;
  std::vector<SceneRecord> sceneRecords;
  // Instances of deleted nodes, removed from the scene model at the next live send.
  // Non-owning: any code that removes instances from the model must drop them from this
  // set too, or the next live send would act on freed instances.
  std::unordered_set<Instance*> deletedInstances;
  // Carrier instances added for the current send, in order; null where one was refused.
  // Non-owning; empty outside a send.
  std::vector<Instance*> generatedInstances;
  MaterialVersion materialVersion = MAT_V1;
  // Instances baked for the current send, in the order they were baked; empty outside a send.
  std::vector<TransformBackup> transformBackups;

  // --- Scene file (format/SceneFile.h) ---
  // Writes `model` as a scene document with this engine's info JSON.
  void writeExportData(const ExportData& model, const ByteWriter& writer) const;
  // sceneInfoJson with this engine's plug-in info and material version.
  std::u16string infoJson(const ExportData& model, uint64_t triangleCount) const;
  static uint64_t triangleCount(const ExportData& model);
  // As saveRawToFile (same result), but writes a copy of the scene model whose single-use
  // meshes are merged per material; the engine's scene model is not changed.
  int saveProcessedToFile(const std::u16string& path);

  // --- Material collection and package info (format/PackageFiles.h) ---
  // materialsXml of the scene model in this engine's material version; empty without one.
  std::u16string materialsXml() const;
  // Writes materialsXml as "zelkmaterial.xml" content to `path`. True when the whole file was
  // written; otherwise false, with one diagnostic line naming `path` and the cause, and the
  // file that was there kept.
  bool saveMaterialToFile(const std::u16string& path) const;
  // packageInfoJson of the scene model (instances of deleted nodes included).
  std::string packageInfoJson() const;
  // Writes packageInfoJson to `path`; result and report as saveMaterialToFile.
  bool savePackageInfo(const std::u16string& path) const;

  // Writer factories. toShareMem copies each block to `cursor` and advances it; a block that
  // would pass `end` copies nothing and throws std::length_error, so a transfer block is never
  // overrun. toSocket sends each block on the renderer connection (nothing without one).
  static ByteWriter toShareMem(uint8_t*& cursor, const uint8_t* end);
  static ByteWriter toSocket();

private:
  // The scene model as the saves write it: without the instances of deleted nodes.
  ExportData savedModel() const;
  // Writes `model` to `path` with the save rules of saveRawToFile.
  int writeSceneFile(const std::u16string& path, const ExportData& model) const;
};
