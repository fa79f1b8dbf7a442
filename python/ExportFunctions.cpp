// Connect, export, live send and save functions.
#include <string>

#include "bridge/ProjectPackage.h"
#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

void registerExportFunctions(py::module_& m) {
  // --- Saves to file and package ---
  // SaveToFile is a second name of ZelkSaveRawToFile: both run this body.
  const auto saveRawToFile = [](Session session, const std::u16string& fileName) {
    withLiveSession(session, [&](SessionState& state) { state.sync->saveRawToFile(fileName); });
  };
  m.def("SaveToFile", saveRawToFile, py::arg("session"), py::arg("fileName"));
  m.def("ZelkSaveRawToFile", saveRawToFile, py::arg("session"), py::arg("fileName"));
  m.def(
      "ZelkSaveProcessedToFile",
      [](Session session, const std::u16string& fileName) {
        withLiveSession(session, [&](SessionState& state) { state.sync->saveProcessedToFile(fileName); });
      },
      py::arg("session"), py::arg("fileName"));
  m.def(
      "ZelkSaveMaterialToFile",
      [](Session session, const std::u16string& fileName) {
        withLiveSession(session, [&](SessionState& state) { state.sync->saveMaterialToFile(fileName); });
      },
      py::arg("session"), py::arg("fileName"));
  const auto saveToPackage = [](bool processed) {
    return [processed](Session session, const std::u16string& targetFile) {
      return withLiveSession(session, false,
                             [&](SessionState& state) { return saveToZelka(*state.sync, targetFile, processed); });
    };
  };
  m.def("ZelkSaveRawToZelka", saveToPackage(false), py::arg("session"), py::arg("targetFile"));
  m.def("ZelkSaveProcessedToZelka", saveToPackage(true), py::arg("session"), py::arg("targetFile"));
  m.def(
      "ZelkSaveExtToZelka",
      [](Session session, const std::u16string& extFile, const std::u16string& targetFile) {
        return withLiveSession(session, false, [&](SessionState& state) {
          return saveExtToZelka(*state.sync, extFile, targetFile);
        });
      },
      py::arg("session"), py::arg("extFile"), py::arg("targetFile"));
  m.def(
      "ZelkSetMaterialVersion",
      [](Session session, MaterialVersion version) {
        withLiveSession(session, [&](SessionState& state) { state.sync->setMaterialVersion(version); });
      },
      py::arg("session"), py::arg("version"));
  // --- end of the saves ---
}
