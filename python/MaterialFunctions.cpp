// Material, entity, scene, light and camera-animation functions.
#include <string>

#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

void registerMaterialFunctions(py::module_& m) {
  m.def(
      "AddMaterial",
      [](Session session, const std::u16string& materialName, const std::u16string& xmlSection) {
        withLiveSession(session, [&](SessionState& state) {
          state.sync->putPlainMaterial(materialName, xmlSection);
        });
      },
      py::arg("session"), py::arg("materialName"), py::arg("xmlSection"));
}
