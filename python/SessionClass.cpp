// ZelkSession: the host script's handle to a session.
#include "bridge/session/Session.h"
#include "python/ModuleParts.h"

namespace py = pybind11;

void registerSessionClass(py::module_& m) {
  py::class_<Session>(m, "ZelkSession").def(py::init<>()).def("is_vaild", &Session::isValid);
}
