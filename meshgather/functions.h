// The module's seven functions as the interpreter calls them (self is the module object).
// Each parses its own arguments, raises the module's documented errors and returns a new
// reference (or None), or null with an exception set.
#pragma once

#include "meshgather/py_support.h"

namespace zelk {

// get_material_indices(mesh_ptr) -> int32[tot_tris]
PyObject* pyGetMaterialIndices(PyObject* self, PyObject* args, PyObject* kwargs);
// get_tri_count_per_material_index(material_indices, material_count) -> int32[material_count]
PyObject* pyGetTriCountPerMaterialIndex(PyObject* self, PyObject* args, PyObject* kwargs);
// get_mesh_tri_data_multi_material: picks the raw gatherer for the module's b3d_version.
PyObject* pyGatherDispatch(PyObject* self, PyObject* args, PyObject* kwargs);
// The raw-memory gatherers, one per host memory layout.
PyObject* pyGather293(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* pyGather310(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* pyGather350(PyObject* self, PyObject* args, PyObject* kwargs);
// get_mesh_tri_data_multi_material__360_to_current: the gatherer through the host's Python mesh.
PyObject* pyGatherInterface(PyObject* self, PyObject* args, PyObject* kwargs);

}  // namespace zelk
