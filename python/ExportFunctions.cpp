// Connect, export, live send and save functions, in the module's table order.
#include <string>

#include "bridge/session/LiveSession.h"
#include "bridge/session/ProjectPackage.h"
#include "bridge/link/RenderCommands.h"
#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

void registerExportFunctions(py::module_& m) {
  // Second names share their first name's body.
  const auto rawConnect = [](Session session) {
    return withLiveSession(session, UNKNOW_ERROR, [](SessionState& state) { return rawSyncConnect(*state.sync); });
  };
  const auto rawSend = [](Session session) {
    withLiveSession(session, [](SessionState& state) { sendRawForInstalledRenderer(*state.sync, state.genMatInstances); });
  };
  const auto saveRawToFile = [](Session session, const std::u16string& fileName) {
    return withLiveSession(session, false,
                           [&](SessionState& state) { return state.sync->saveRawToFile(fileName) == 1; });
  };
  const auto saveToPackage = [](bool processed) {
    return [processed](Session session, const std::u16string& targetFile) {
      return withLiveSession(session, false,
                             [&](SessionState& state) { return saveToZelka(*state.sync, targetFile, processed); });
    };
  };
  const auto setExporting = [](bool exporting) {
    return [exporting](Session session) {
      withLiveSession(session, [&](SessionState& state) { state.sync->exporting = exporting; });
    };
  };

  m.def(
      "SetModelFilePath",
      [](Session session, const std::u16string& filePath) {
        withLiveSession(session, [&](SessionState& state) { setModelFilePath(*state.sync, filePath); });
      },
      py::arg("session"), py::arg("filePath"));
  m.def(
      "SetRelevantModelFilePath",
      [](Session session, const std::u16string& filePath) {
        withLiveSession(session, [&](SessionState& state) { setRelevantModelFilePath(*state.sync, filePath); });
      },
      py::arg("session"), py::arg("filePath"));
  m.def(
      "SetTextureFolder",
      [](Session session, const std::u16string& folder) {
        withLiveSession(session, [&](SessionState& state) {
          if (state.sync->exportData) state.sync->exportData->textureFolder = folder;
        });
      },
      py::arg("session"), py::arg("folder"));
  m.def(
      "SetGenMatInstances",
      [](Session session, bool gen) { withLiveSession(session, [&](SessionState& state) { state.genMatInstances = gen; }); },
      py::arg("session"), py::arg("gen"));
  m.def("Connect", rawConnect, py::arg("session"));
  m.def(
      "DisConnect",
      [](Session session) { withLiveSession(session, [](SessionState& state) { disConnectSession(*state.sync); }); },
      py::arg("session"));
  m.def(
      "HasConnected",
      [](Session session) {
        return withLiveSession(session, false, [](SessionState& state) { return hasConnected(*state.sync); });
      },
      py::arg("session"));
  m.def("ExportStart", setExporting(true), py::arg("session"));
  m.def("ExportEnd", setExporting(false), py::arg("session"));
  m.def("SendModel", rawSend, py::arg("session"));
  m.def("SaveToFile", saveRawToFile, py::arg("session"), py::arg("fileName"));
  m.def("ZelkSaveRawToFile", saveRawToFile, py::arg("session"), py::arg("fileName"));
  m.def(
      "ZelkSaveProcessedToFile",
      [](Session session, const std::u16string& fileName) {
        return withLiveSession(session, false,
                               [&](SessionState& state) { return state.sync->saveProcessedToFile(fileName) == 1; });
      },
      py::arg("session"), py::arg("fileName"));
  m.def(
      "ZelkSaveMaterialToFile",
      [](Session session, const std::u16string& fileName) {
        return withLiveSession(session, false,
                               [&](SessionState& state) { return state.sync->saveMaterialToFile(fileName); });
      },
      py::arg("session"), py::arg("fileName"));
  m.def("ZelkSaveRawToZelka", saveToPackage(false), py::arg("session"), py::arg("targetFile"));
  m.def("ZelkSaveProcessedToZelka", saveToPackage(true), py::arg("session"), py::arg("targetFile"));
  m.def(
      "ZelkSaveExtToZelka",
      [](Session session, const std::u16string& extFile, const std::u16string& targetFile) {
        return withLiveSession(session, false,
                               [&](SessionState& state) { return saveExtToZelka(*state.sync, extFile, targetFile); });
      },
      py::arg("session"), py::arg("extFile"), py::arg("targetFile"));
  m.def(
      "ZelkSetMaterialVersion",
      [](Session session, MaterialVersion version) {
        withLiveSession(session, [&](SessionState& state) { state.sync->setMaterialVersion(version); });
      },
      py::arg("session"), py::arg("version"));
  m.def("ZelkRawSyncConnect", rawConnect, py::arg("session"));
  m.def(
      "ZelkProcessedSyncConnect",
      [](Session session) {
        return withLiveSession(session, UNKNOW_ERROR, [](SessionState& state) { return processedSyncConnect(*state.sync); });
      },
      py::arg("session"));
  m.def("ZelkSendRaw", rawSend, py::arg("session"));
  m.def(
      "ZelkSendProcessed",
      [](Session session) {
        withLiveSession(session, [](SessionState& state) { state.sync->sendProcessed(state.genMatInstances); });
      },
      py::arg("session"));
}
