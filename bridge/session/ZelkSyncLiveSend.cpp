// The live send: scene preparation around one transfer (LiveSend.h) of the engine's scene
// model or of a merged copy.
#include <exception>
#include <optional>

#include "bridge/live/LiveSend.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/scene/PreparationGuard.h"
#include "bridge/session/ZelkSync.h"

namespace {

using BlockSend = LiveSendResult (*)(const ExportData&, const std::u16string&, bool&,
                                     std::uint64_t);

// The steps the three sends share: deleted instances out first; the model to send (the
// engine's own, or a merged copy) prepared under a guard that undoes the preparation on every
// exit path; then the meshes no instance of the engine's model uses dropped.
[[nodiscard]] LiveSendResult liveSend(ZelkSync& engine, bool processed, bool genMatInstances,
                                      BlockSend send) {
  std::optional<LiveSendResult> result;
  try {
    engine.applyDeletedInstances();
    if (engine.instanceCount() == 0) return LiveSendResult::NothingToSend;
    std::optional<ExportData> copy;
    if (processed) copy.emplace(*engine.model());
    ExportData& model = copy ? *copy : *engine.model();
    {
      // Declared after the copy, which must outlive the restore of the instances it shares.
      PreparationGuard guard(engine.preparation(), model);
      if (processed) mergeByMaterial(model);
      engine.preparation().fixTransforms(model);
      if (genMatInstances) engine.preparation().addGeneratedInstances(model);
      const std::u16string info = engine.infoJson(model, ZelkSync::triangleCount(model));
      // The transfer clears `connected` when it finds the connection gone or closes it.
      bool connected = engine.connection().connected();
      result = send(model, info, connected, engine.connection().id());
      if (!connected) engine.connection().markLost();
    }
    engine.model()->pruneMeshes();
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
