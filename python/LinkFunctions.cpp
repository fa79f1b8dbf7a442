// Renderer link, status and version functions.
#include "python/ModuleParts.h"

namespace py = pybind11;

void registerLinkFunctions(py::module_& /*m*/) {}
