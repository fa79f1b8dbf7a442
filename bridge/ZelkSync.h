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
  // setSceneSettings. Those not declared here arrive with the materials, the scene file,
  // the scene settings and the live send, each at its place in this order.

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
