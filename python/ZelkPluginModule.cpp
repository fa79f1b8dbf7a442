// Module entry of zelkplugin. The order of the body is the order of the module's
// attributes and must not change.
#include "python/ModuleParts.h"

PYBIND11_MODULE(zelkplugin, m) {
  m.doc() = "Zelk plugin python API";
  registerSessionClass(m);
  registerAnimProperty(m);
  registerEnums(m);
  registerLinkFunctions(m);
  registerSessionFunctions(m);
  registerExportFunctions(m);
  registerMaterialFunctions(m);
  registerRendererCommandFunctions(m);
  registerSceneSyncFunctions(m);
}
