#pragma once
// The bridge's engine: one per session. It owns the session's scene model and the
// bookkeeping that sends and saves need. Fields are public because the send, save,
// connect and adapter code works on them directly; their declaration order is the
// construction order and destruction runs in reverse (the scene model before
// modelFilePath). The fields and operations of the other bridge areas (scene settings,
// entity records, camera animations, preparation bookkeeping) join where their names stand
// in parentheses.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>

#include "bridge/ByteWriter.h"
#include "bridge/ExportData.h"
#include "bridge/Instance.h"
#include "bridge/ZelkEnums.h"

class ZelkSync {
public:
  ZelkSync();
  virtual ~ZelkSync();
  ZelkSync(const ZelkSync&) = delete;
  ZelkSync& operator=(const ZelkSync&) = delete;

  // Virtual operations in table order: destructor, addMaterial, placeholder,
  // saveRawToFile, faceClockwise, isExporting, converters, sendRaw,
  // sendRawWithInstancePaths, sendProcessed, placeholderValue, placeholderText,
  // setSceneSettings. Those not declared here arrive with the scene settings and the live
  // send, each at its place in this order.

  // Stores a plain material {name, xmlSection} under the name with each '/' replaced by '@',
  // when the scene model has no material of that name; otherwise does nothing.
  virtual void addMaterial(const std::u16string& name, const std::u16string& xmlSection);
  // Does nothing; nothing calls it.
  virtual void placeholder();
  // Writes the scene model as a scene file at `path` (created or truncated), leaving out the
  // instances of deleted nodes. Returns 1 when the whole file was written, 0 otherwise: a file
  // that cannot be opened is left alone; a regular file whose writing failed is removed (with one
  // diagnostic line), so a short file never looks complete.
  virtual int saveRawToFile(const std::u16string& path);
  // Whether an export is under way (between ExportStart and ExportEnd).
  virtual bool isExporting() const;
  // Always 0; nothing calls it.
  virtual int32_t placeholderValue() const;
  // Always empty; nothing calls it.
  virtual std::u16string placeholderText() const;

  // Path of the host's model file, sent with the sync connect and renderer commands.
  std::u16string modelFilePath;
  // (sceneSettings, winding)
  // The scene model; null until the session installs one.
  std::unique_ptr<ExportData> exportData;
  bool exporting = false;
  // (entityConverters)
  // Whether a sync connect holds the renderer connection open.
  bool connected = false;
  // Extra text of the relevant-model sync connect ("proxyparent=" + path).
  std::u16string connectArgument;
  // Set by the relevant-model path setter, cleared by the plain one.
  bool relevantMode = false;
  // (metaEntity, cameraEntity, solarPositionEntity, lights, cameraAnimations, scenes,
  //  pathElementNames, sceneRecords)
  // Instances of deleted nodes, removed from the scene model at the next live send.
  // Non-owning: any code that removes instances from the model must drop them from this
  // set too, or the next live send would act on freed instances.
  std::unordered_set<Instance*> deletedInstances;
  // (generatedInstances)
  MaterialVersion materialVersion = MAT_V1;
  // (transformBackups)

  // --- Materials of the scene model ---
  // What a host script's AddMaterial does: adds a plain material (addMaterial) when the name
  // is new, replaces the XML of an existing plain material, leaves a template material alone.
  void putPlainMaterial(const std::u16string& name, const std::u16string& xmlSection);
  // Whether the scene model holds a material under `name` with each '/' replaced by '@'.
  bool hasMaterial(const std::u16string& name) const;
  // A further instance of `source`'s mesh and material with another transform and path
  // (see addInstanceWithMaterial); null when refused.
  Instance* duplicateInstance(const Instance& source, const Transform& transform,
                              const std::u16string& path);

  // --- Scene file ---
  // Writes `model` as a scene document: header, info JSON, materials, instances, meshes
  // (all meshes, used or not). Throws std::length_error for an array too long for the wire's
  // int32 counts; what was written by then stays written.
  void writeExportData(const ExportData& model, const ByteWriter& writer) const;
  // The scene's info JSON as UTF-16: one compact object with the keys "dccPluginInfo",
  // "materialVersion" (materialVersion + 1), "textureFolder" and "triangleCount", in that order.
  std::u16string infoJson(const ExportData& model, uint64_t triangleCount) const;
  // Sum over the instances of (index count of the instance's mesh) / 3, rounded down.
  static uint64_t triangleCount(const ExportData& model);
  // As saveRawToFile, but writes a copy of the scene model whose single-use meshes are merged
  // per material; the engine's scene model is not changed.
  void saveProcessedToFile(const std::u16string& path);

  // Writer factories. toFile appends each block to `file` (errors show in ferror). toShareMem
  // copies each block to `cursor` and advances it; a block that would pass `end` copies
  // nothing and throws std::length_error, so a transfer block is never overrun. toSocket
  // sends each block on the renderer connection (nothing without one).
  static ByteWriter toFile(std::FILE* file);
  static ByteWriter toShareMem(uint8_t*& cursor, const uint8_t* end);
  static ByteWriter toSocket();

private:
  // The scene model as the saves write it: the engine's own, or a copy without the
  // instances of deleted nodes when there are any.
  ExportData savedModel() const;
  // Writes `model` to `path` with the save rules of saveRawToFile.
  int writeSceneFile(const std::u16string& path, const ExportData& model) const;
};
