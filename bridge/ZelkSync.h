#pragma once
// The bridge's engine: one per session. It owns the session's scene model and the
// bookkeeping that sends and saves need. Fields are public because the send, save,
// connect and adapter code works on them directly; their declaration order is the
// construction order and destruction runs in reverse (the scene model before
// modelFilePath). The fields and operations of the other bridge areas (scene settings,
// entity records, camera animations, preparation bookkeeping) join where their names stand
// in parentheses.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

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
  // setSceneSettings. Those not declared here arrive with the scene file, the scene
  // settings and the live send, each at its place in this order.

  // --- Materials ---
  // Material names are stored with each '/' replaced by '@' (see MaterialNames.h).

  // Stores a plain material {name, xmlSection} when the scene model holds no material of
  // that name; otherwise (or without a scene model) does nothing.
  virtual void addMaterial(const std::u16string& name, const std::u16string& xmlSection);
  // Whether the scene model holds a material under the name.
  bool hasMaterial(const std::u16string& name) const;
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

  // Does nothing; nothing calls it.
  virtual void placeholder();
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
};
