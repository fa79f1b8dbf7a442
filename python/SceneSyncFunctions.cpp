// Scene-sync client and scene settings functions.
#include <cstdint>
#include <string>

#include "bridge/sync/KorvoHandshake.h"
#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

namespace {

// The settings, with the scale converted as every float32 argument is.
void setSceneSettings(ZelkSync& engine, HostFloat<"scale"> scale, Handness handedness,
                      FaceClockwise winding) {
  engine.setSceneSettings(scale, handedness, winding);
}

}  // namespace

void registerSceneSyncFunctions(py::module_& m) {
  // The handshake always talks to the local scene-sync server: `ip` and `port` are checked as
  // arguments (a port outside 0..65535 raises TypeError) and not used.
  m.def(
      "ZelkInitKorvoClient",
      [](const std::u16string& /*ip*/, std::uint16_t /*port*/, std::int32_t timeOutMs,
         const std::u16string& dccToolName) { return zelkInitKorvoClient(timeOutMs, dccToolName); },
      py::arg("ip"), py::arg("port"), py::arg("timeOutMs"), py::arg("dccToolName"));
  // The parameter named scaleFactor carries the face winding.
  m.def("ZelkSetSceneSettings", onLiveSession<&setSceneSettings>(), py::arg("session"),
        py::arg("scale"), py::arg("handedness"), py::arg("scaleFactor"));
}
