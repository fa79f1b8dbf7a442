// The engine's scene-file saves and the writers writeExportData can be given (the live send
// has its own, live/LiveSend.cpp). The document itself is format/SceneFile's; the engine adds
// its own info and reports a failed save.
#include <cstring>
#include <stdexcept>
#include <string>

#include "bridge/format/SceneFile.h"
#include "bridge/link/RenderSocket.h"
#include "bridge/link/ZelkLinkState.h"
#include "bridge/live/BlockCopy.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/session/SaveReport.h"
#include "bridge/session/ZelkSync.h"

namespace {

constexpr char kSceneFileFail[] = "write scene file fail!";
// This text is returned in place of a save error when there is no model, so the caller reports it
// like a failed write.
constexpr char kNoModel[] = "no scene model";

}  // namespace

// This static forwarder lets the live send count triangles without an engine object.
uint64_t ZelkSync::triangleCount(const ExportData& model) { return ::triangleCount(model); }

std::u16string ZelkSync::infoJson(const ExportData& model, uint64_t triangles) const {
  return sceneInfoJson(model, dccPluginInfo(), materialVersion_, triangles);
}

void ZelkSync::writeExportData(const ExportData& model, const ByteWriter& writer) const {
  // The count is taken from the model given, so a merged copy reports its own triangles.
  writeSceneDocument(model, infoJson(model, ::triangleCount(model)), writer);
}

ByteWriter ZelkSync::toShareMem(uint8_t*& cursor, const uint8_t* end) {
  return blockWriter(cursor, end);
}

ByteWriter ZelkSync::toSocket() {
  // Each write goes straight to the process-wide socket, and nothing is returned, so a failed
  // write is not seen here.
  return [](const void* data, std::size_t length) {
    RenderSocket::instance().sendBytes(data, length);
  };
}

ExportData ZelkSync::savedModel() const {
  // The whole model is copied and the deleted instances are removed from the copy only; the stored
  // model is untouched. Callers first check that exportData_ is set.
  ExportData model = *exportData_;
  model.removeInstances(deletedInstances_);
  return model;
}

std::string ZelkSync::writeSceneFile(const std::u16string& path, const ExportData& model,
                                     platform::NewFile newFile) const {
  return saveSceneFile(path, model, infoJson(model, ::triangleCount(model)), newFile);
}

std::string ZelkSync::writeRawSceneFile(const std::u16string& path,
                                        platform::NewFile newFile) const {
  if (!exportData_) return kNoModel;
  // With nothing deleted, the stored model is written directly and the copy is skipped.
  if (deletedInstances_.empty()) return writeSceneFile(path, *exportData_, newFile);
  return writeSceneFile(path, savedModel(), newFile);
}

std::string ZelkSync::writeProcessedSceneFile(const std::u16string& path,
                                              platform::NewFile newFile) const {
  if (!exportData_) return kNoModel;
  // mergeByMaterial changes its argument, so the processed save always works on a copy.
  ExportData copy = savedModel();
  mergeByMaterial(copy);
  return writeSceneFile(path, copy, newFile);
}

int ZelkSync::saveRawToFile(const std::u16string& path) {
  // The result is 1 when reportedSave reports success, else 0.
  return reportedSave(kSceneFileFail, path, writeRawSceneFile(path)) ? 1 : 0;
}

int ZelkSync::saveProcessedToFile(const std::u16string& path) {
  return reportedSave(kSceneFileFail, path, writeProcessedSceneFile(path)) ? 1 : 0;
}
