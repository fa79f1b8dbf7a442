// The live send: scene preparation around one transfer (LiveSend.h) of the engine's scene
// model or of a merged copy.
#include <exception>
#include <optional>

#include "bridge/live/LiveSend.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/session/PreparationGuard.h"
#include "bridge/session/ZelkSync.h"

namespace {

using BlockSend = LiveSendResult (*)(const ExportData&, const std::u16string&, bool&, std::uint64_t);

// The steps the three sends share: deleted instances out first; the model to send (the
// engine's own, or a merged copy) prepared under a guard that undoes the preparation on every
// exit path; then the meshes no instance of the engine's model uses dropped.
LiveSendResult liveSend(ZelkSync& engine, bool processed, bool genMatInstances, BlockSend send) {
  std::optional<LiveSendResult> result;
  try {
    engine.applyDeletedInstances();
    if (!engine.exportData || engine.exportData->instances.empty()) return LiveSendResult::NothingToSend;
    std::optional<ExportData> copy;
    if (processed) copy.emplace(*engine.exportData);
    ExportData& model = copy ? *copy : *engine.exportData;
    {
      // Declared after the copy, which must outlive the restore of the instances it shares.
      PreparationGuard guard(engine, model);
      if (processed) mergeByMaterial(model);
      engine.fixTransforms(model);
      if (genMatInstances) engine.addGeneratedInstances(model);
      const std::u16string info = engine.infoJson(model, ZelkSync::triangleCount(model));
      result = send(model, info, engine.connected, engine.connectionId);
    }
    engine.exportData->pruneMeshes();
  } catch (const std::exception& error) {
    // Only the preparation or the pruning gets here (the transfer absorbs its own); when the
    // preparation failed nothing was sent and the connection is still in step.
    reportLiveSendFailure(error.what());
    if (!result) result = LiveSendResult::NotStarted;
  }
  return *result;
}

}  // namespace

LiveSendResult ZelkSync::sendRaw(bool genMatInstances) {
  return liveSend(*this, false, genMatInstances, &sendThroughDataBlock);
}

LiveSendResult ZelkSync::sendRawWithInstancePaths(bool genMatInstances) {
  return liveSend(*this, false, genMatInstances, &sendThroughDataBlockWithPaths);
}

LiveSendResult ZelkSync::sendProcessed(bool genMatInstances) {
  return liveSend(*this, true, genMatInstances, &sendThroughDataBlock);
}
