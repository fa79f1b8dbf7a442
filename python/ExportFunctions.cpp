// Connect, export, live send and save functions, in the module's table order.
#include <string>

#include "bridge/session/LiveSession.h"
#include "bridge/session/ProjectPackage.h"
#include "bridge/link/RenderCommands.h"
#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

namespace {

// The operations whose engine call takes a fixed argument or the session's instancing flag.
void exportStart(ZelkSync& engine) { engine.setExporting(true); }
void exportEnd(ZelkSync& engine) { engine.setExporting(false); }
// The live sends return nothing to the host; a failed one has printed its line.
void sendRaw(SessionState& state) {
  (void)sendRawForInstalledRenderer(state.engine(), state.genMatInstances());
}
// Unlike sendRaw, which routes through sendRawForInstalledRenderer, this calls the engine
// directly. Both read the session's instancing flag at call time, so SetGenMatInstances must be
// called before a send to affect it.
void sendProcessed(SessionState& state) {
  (void)state.engine().sendProcessed(state.genMatInstances());
}
// The saves report whether the whole file was written.
[[nodiscard]] bool saveRawFile(ZelkSync& engine, const std::u16string& path) {
  // Only a result of exactly 1 counts as written; every other code, including other nonzero ones,
  // reports false to the host.
  return engine.saveRawToFile(path) == 1;
}
[[nodiscard]] bool saveProcessedFile(ZelkSync& engine, const std::u16string& path) {
  return engine.saveProcessedToFile(path) == 1;
}
// Whether this session's sync connect still holds the renderer connection.
bool holdsConnection(ZelkSync& engine) { return hasConnected(engine); }
// The two package saves differ only in the flag handed to saveToZelka: false here, true in
// saveProcessedPackage.
[[nodiscard]] bool saveRawPackage(ZelkSync& engine, const std::u16string& target) {
  return saveToZelka(engine, target, false);
}
[[nodiscard]] bool saveProcessedPackage(ZelkSync& engine, const std::u16string& target) {
  return saveToZelka(engine, target, true);
}

}  // namespace

// Every binding takes the session as its first argument. Where onLiveSession is given a value, its
// type matches the bound function's result: UNKNOW_ERROR for the connects, false for the boolean
// queries and saves. The void operations are given none.
void registerExportFunctions(py::module_& m) {
  m.def("SetModelFilePath", onLiveSession<&setModelFilePath>(), py::arg("session"),
        py::arg("filePath"));
  m.def("SetRelevantModelFilePath", onLiveSession<&setRelevantModelFilePath>(), py::arg("session"),
        py::arg("filePath"));
  m.def("SetTextureFolder", onLiveSession<&ZelkSync::setTextureFolder>(), py::arg("session"),
        py::arg("folder"));
  m.def("SetGenMatInstances", onLiveSession<&SessionState::setGenMatInstances>(),
        py::arg("session"), py::arg("gen"));
  // Connect and ZelkRawSyncConnect bind the same function, as do SaveToFile and ZelkSaveRawToFile,
  // and SendModel and ZelkSendRaw, so each pair behaves identically.
  m.def("Connect", onLiveSession<&rawSyncConnect>(UNKNOW_ERROR), py::arg("session"));
  m.def("DisConnect", onLiveSession<&disConnectSession>(), py::arg("session"));
  m.def("HasConnected", onLiveSession<&holdsConnection>(false), py::arg("session"));
  m.def("ExportStart", onLiveSession<&exportStart>(), py::arg("session"));
  m.def("ExportEnd", onLiveSession<&exportEnd>(), py::arg("session"));
  m.def("SendModel", onLiveSession<&sendRaw>(), py::arg("session"));
  m.def("SaveToFile", onLiveSession<&saveRawFile>(false), py::arg("session"), py::arg("fileName"));
  m.def("ZelkSaveRawToFile", onLiveSession<&saveRawFile>(false), py::arg("session"),
        py::arg("fileName"));
  m.def("ZelkSaveProcessedToFile", onLiveSession<&saveProcessedFile>(false), py::arg("session"),
        py::arg("fileName"));
  // The engine member is bound directly, so the `== 1` check that the raw and processed file saves
  // apply is not made here.
  m.def("ZelkSaveMaterialToFile", onLiveSession<&ZelkSync::saveMaterialToFile>(false),
        py::arg("session"), py::arg("fileName"));
  m.def("ZelkSaveRawToZelka", onLiveSession<&saveRawPackage>(false), py::arg("session"),
        py::arg("targetFile"));
  m.def("ZelkSaveProcessedToZelka", onLiveSession<&saveProcessedPackage>(false), py::arg("session"),
        py::arg("targetFile"));
  m.def("ZelkSaveExtToZelka", onLiveSession<&saveExtToZelka>(false), py::arg("session"),
        py::arg("extFile"), py::arg("targetFile"));
  // This is the only binding written as a lambda. It hands the host's MaterialVersion to the body
  // given to withLiveSession, which sets it on the session's engine.
  m.def(
      "ZelkSetMaterialVersion",
      [](Session session, MaterialVersion version) {
        withLiveSession(session,
                        [&](SessionState& state) { state.engine().setMaterialVersion(version); });
      },
      py::arg("session"), py::arg("version"));
  m.def("ZelkRawSyncConnect", onLiveSession<&rawSyncConnect>(UNKNOW_ERROR), py::arg("session"));
  m.def("ZelkProcessedSyncConnect", onLiveSession<&processedSyncConnect>(UNKNOW_ERROR),
        py::arg("session"));
  m.def("ZelkSendRaw", onLiveSession<&sendRaw>(), py::arg("session"));
  m.def("ZelkSendProcessed", onLiveSession<&sendProcessed>(), py::arg("session"));
}
