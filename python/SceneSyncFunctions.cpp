// Scene-sync client and scene settings functions.
#include "python/ModuleParts.h"

namespace py = pybind11;

void registerSceneSyncFunctions(py::module_& /*m*/) {}
