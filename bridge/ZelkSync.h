#pragma once
// The bridge's engine: one per session. It owns the session's scene model and the
// bookkeeping that sends and saves need. Fields are public because the send, save,
// connect and adapter code works on them directly; their declaration order is the
// construction order and destruction runs in reverse (the scene model before
// modelFilePath). The fields and operations of the other bridge areas (scene settings,
// entity records, camera animations, preparation bookkeeping) join at the places marked.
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

  // Virtual operations, in table order. Slots not declared yet belong to later areas:
  // addMaterial (materials), saveRawToFile (scene file), faceClockwise, converters and
  // setSceneSettings (scene settings), sendRaw, sendRawWithInstancePaths and sendProcessed
  // (live send).

  // slot 1: addMaterial
  // Does nothing; kept so the operation table has its full shape.
  virtual void placeholder();
  // slot 3: saveRawToFile; slot 4: faceClockwise
  // Whether an export is under way (between ExportStart and ExportEnd).
  virtual bool isExporting() const;
  // slot 6: converters; slots 7-9: sendRaw, sendRawWithInstancePaths, sendProcessed
  // Always 0; kept so the operation table has its full shape.
  virtual int32_t placeholderValue() const;
  // Always empty; kept so the operation table has its full shape.
  virtual std::u16string placeholderText() const;
  // slot 12: setSceneSettings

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
  // Non-owning: valid because the model loses instances only through the code that also
  // empties this set.
  std::unordered_set<Instance*> deletedInstances;
  // (generatedInstances)
  MaterialVersion materialVersion = MAT_V1;
  // (transformBackups)
};
