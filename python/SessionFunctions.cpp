// Sessions and geometry.
#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

void registerSessionFunctions(py::module_& m) {
  m.def("CreateSession", [] { return sessions().create(); });
  m.def(
      "DestroySession", [](Session session) { sessions().destroy(session); },
      py::arg("session"));
  m.def(
      "ZelkInstanceCount",
      [](Session session) {
        return withLiveSession(session, 0, [](SessionState& state) {
          const ExportData* data = state.sync->exportData.get();
          return data ? static_cast<int>(data->instances.size()) : 0;
        });
      },
      py::arg("session"));
}
