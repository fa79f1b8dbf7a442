// Scene-sync client and scene settings functions.
#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

void registerSceneSyncFunctions(py::module_& m) {
  // The parameter named scaleFactor carries the face winding.
  m.def("ZelkSetSceneSettings", onLiveSession<&ZelkSync::setSceneSettings>(), py::arg("session"),
        py::arg("scale"), py::arg("handedness"), py::arg("scaleFactor"));
}
