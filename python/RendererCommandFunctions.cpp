// Direct renderer commands and the renderer's window size.
#include "python/ModuleParts.h"

namespace py = pybind11;

void registerRendererCommandFunctions(py::module_& /*m*/) {}
