// Connect, export, live send and save functions.
#include <string>

#include "bridge/LiveSession.h"
#include "bridge/RenderCommands.h"
#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

void registerExportFunctions(py::module_& m) {
  // --- Connect and live send (first part; the rest follows the saves, in table order) ---
  auto rawConnect = [](Session session) {
    return withLiveSession(session, UNKNOW_ERROR, [](SessionState& state) { return rawSyncConnect(*state.sync); });
  };
  auto rawSend = [](Session session) {
    withLiveSession(session, [](SessionState& state) {
      sendRawForInstalledRenderer(*state.sync, state.genMatInstances);
    });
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
      "SetGenMatInstances",
      [](Session session, bool gen) {
        withLiveSession(session, [&](SessionState& state) { state.genMatInstances = gen; });
      },
      py::arg("session"), py::arg("gen"));
  m.def("Connect", rawConnect, py::arg("session"));
  m.def(
      "DisConnect",
      [](Session session) {
        withLiveSession(session, [](SessionState& state) { disConnect(state.sync->connected); });
      },
      py::arg("session"));
  m.def(
      "HasConnected",
      [](Session session) {
        return withLiveSession(session, false, [](SessionState& state) { return state.sync->connected; });
      },
      py::arg("session"));
  m.def("SendModel", rawSend, py::arg("session"));
  // --- end of connect and live send (first part) ---
  m.def(
      "ZelkSaveRawToFile",
      [](Session session, const std::u16string& fileName) {
        withLiveSession(session, [&](SessionState& state) { state.sync->saveRawToFile(fileName); });
      },
      py::arg("session"), py::arg("fileName"));
  m.def(
      "ZelkSaveProcessedToFile",
      [](Session session, const std::u16string& fileName) {
        withLiveSession(session, [&](SessionState& state) { state.sync->saveProcessedToFile(fileName); });
      },
      py::arg("session"), py::arg("fileName"));
  // --- Connect and live send (second part) ---
  m.def("ZelkRawSyncConnect", rawConnect, py::arg("session"));
  m.def(
      "ZelkProcessedSyncConnect",
      [](Session session) {
        return withLiveSession(session, UNKNOW_ERROR,
                               [](SessionState& state) { return processedSyncConnect(*state.sync); });
      },
      py::arg("session"));
  m.def("ZelkSendRaw", rawSend, py::arg("session"));
  m.def(
      "ZelkSendProcessed",
      [](Session session) {
        withLiveSession(session, [](SessionState& state) { state.sync->sendProcessed(state.genMatInstances); });
      },
      py::arg("session"));
  // --- end of connect and live send (second part) ---
}
