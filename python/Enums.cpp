// The eleven enums, each followed by the export of its values to module scope.
#include <cstddef>

#include "python/EnumTables.h"
#include "python/ModuleParts.h"

namespace py = pybind11;

namespace {

// Binds enum type E to `m` under `name`, with one Python value per table entry; N is deduced from
// the table's length, so an entry added to a table appears here without other changes.
template <class E, std::size_t N>
void registerEnum(py::module_& m, const char* name, const EnumValue<E> (&values)[N]) {
  py::enum_<E> type(m, name);
  for (const auto& entry : values) type.value(entry.name, entry.value);
  // export_values also places every value at module scope, so host scripts can use a value without
  // prefixing the enum's name.
  type.export_values();
}

}  // namespace

// Each call adds one enum type to the module, drawn from its own table in EnumTables.h.
void registerEnums(py::module_& m) {
  registerEnum(m, "ConnectRet", kConnectRetValues);
  registerEnum(m, "ZelkRenderStatus", kZelkRenderStatusValues);
  registerEnum(m, "CoordOrder", kCoordOrderValues);
  registerEnum(m, "MaterialVersion", kMaterialVersionValues);
  registerEnum(m, "ZelkMaterialType", kZelkMaterialTypeValues);
  registerEnum(m, "ZelkEntityType", kZelkEntityTypeValues);
  registerEnum(m, "ZelkAnimationCuverType", kZelkAnimationCuverTypeValues);
  registerEnum(m, "ZelkCameraViewType", kZelkCameraViewTypeValues);
  registerEnum(m, "SyncMode", kSyncModeValues);
  registerEnum(m, "Handness", kHandnessValues);
  registerEnum(m, "FaceClockwise", kFaceClockwiseValues);
}
