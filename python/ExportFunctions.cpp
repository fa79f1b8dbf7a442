// Connect, export, live send and save functions.
#include <string>

#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

void registerExportFunctions(py::module_& m) {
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
}
