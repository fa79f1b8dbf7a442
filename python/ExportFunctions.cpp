// Connect, export, live send and save functions.
#include "python/ModuleParts.h"

namespace py = pybind11;

void registerExportFunctions(py::module_& /*m*/) {}
