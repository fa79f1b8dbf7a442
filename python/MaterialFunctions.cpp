// Material, entity, scene, light and camera-animation functions.
#include "python/ModuleParts.h"

namespace py = pybind11;

void registerMaterialFunctions(py::module_& /*m*/) {}
