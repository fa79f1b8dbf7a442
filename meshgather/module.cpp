// The `zelk` extension module: binds numpy, the host's `bpy` and its version, and the seven
// functions. Outside the host (no `bpy`) the import fails.
#define ZELK_IMPORTS_NUMPY
#include <exception>
#include <new>
#include <stdexcept>

#include "meshgather/functions.h"

namespace zelk {
namespace {

using Function = PyObject* (*)(PyObject*, PyObject*, PyObject*);

// A C++ exception must not leave a function the interpreter calls: it would end the host.
// Running out of memory is the interpreter's MemoryError; anything else a RuntimeError.
template <Function F>
PyObject* guarded(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
  // `bad_alloc` and `length_error` derive from `std::exception`, so their handlers must come
  // before the generic one, or a memory failure would surface as a RuntimeError.
  try {
    return F(self, args, kwargs);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::length_error&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
  }
  // This is reached only after one of the catch-all handlers has set the Python error, so
  // returning null reports it.
  return nullptr;
}

// Builds one method-table entry. The cast through a no-argument function pointer type lets the
// three-argument `guarded<impl>` sit in the PyCFunction slot, and METH_KEYWORDS makes the
// interpreter pass `kwargs` as the third argument.
#define ZELK_FUNCTION(name, impl, doc)                                                    \
  {                                                                                       \
    name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(guarded<impl>)), \
        METH_VARARGS | METH_KEYWORDS, doc                                                 \
  }

// Every entry wraps its implementation in `guarded`, and the all-null entry at the end marks the
// end of the table for the interpreter.
PyMethodDef kMethods[] = {
    ZELK_FUNCTION("get_material_indices", pyGetMaterialIndices,
                  "get_material_indices(mesh_ptr)\n--\n\nThe material index of each triangle of "
                  "the mesh record."),
    ZELK_FUNCTION("get_tri_count_per_material_index", pyGetTriCountPerMaterialIndex,
                  "get_tri_count_per_material_index(material_indices, material_count)\n--\n\n"
                  "The number of triangles of each material index."),
    ZELK_FUNCTION(
        "get_mesh_tri_data_multi_material", pyGatherDispatch,
        "get_mesh_tri_data_multi_material(mesh_ptr, material_indices, tris_per_material, "
        "split_normals)\n"
        "--\n\nThe triangle data of the mesh record, read with the layout of b3d_version."),
    ZELK_FUNCTION("get_mesh_tri_data_multi_material__293_to_300", pyGather293,
                  "get_mesh_tri_data_multi_material__293_to_300(mesh_ptr, material_indices, "
                  "tris_per_material, "
                  "split_normals)\n--\n\nThe triangle data of a mesh record with 20-byte vertices "
                  "and 12-byte UVs."),
    ZELK_FUNCTION("get_mesh_tri_data_multi_material__310_to_340", pyGather310,
                  "get_mesh_tri_data_multi_material__310_to_340(mesh_ptr, material_indices, "
                  "tris_per_material, "
                  "split_normals)\n--\n\nThe triangle data of a mesh record with 16-byte vertices "
                  "and 12-byte UVs."),
    ZELK_FUNCTION("get_mesh_tri_data_multi_material__350_to_current", pyGather350,
                  "get_mesh_tri_data_multi_material__350_to_current(mesh_ptr, material_indices, "
                  "tris_per_material, "
                  "split_normals)\n--\n\nThe triangle data of a mesh record with 12-byte vertices "
                  "and 8-byte UVs."),
    ZELK_FUNCTION(
        "get_mesh_tri_data_multi_material__360_to_current", pyGatherInterface,
        "get_mesh_tri_data_multi_material__360_to_current(mesh, tottrisize, material_indices, "
        "tris_per_material, split_normals)\n--\n\nThe triangle data read through the host's mesh "
        "object."),
    {nullptr, nullptr, 0, nullptr},
};

#undef ZELK_FUNCTION

// A size of -1 declares that the module keeps its state in process globals rather than
// per-interpreter state, which matches the once-per-process rule enforced through `gInitialised`.
PyModuleDef kModule = {PyModuleDef_HEAD_INIT,
                       "zelk",
                       "Host mesh triangles, grouped by material, as numpy arrays.",
                       -1,
                       kMethods,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr};

// This is set only after every step of `initModule` has succeeded, so a failed import, for example
// one run outside the host, can be tried again.
bool gInitialised = false;

// numpy's native interface; any failure there is an ImportError (missing or too old numpy).
[[nodiscard]] bool importNumpyApi() {
  // `_import_array` fills the numpy C-API table named by PY_ARRAY_UNIQUE_SYMBOL. Because
  // ZELK_IMPORTS_NUMPY is defined at the top of this file, this is the one unit that defines that
  // table, and the other units only refer to it.
  if (_import_array() >= 0) return true;
  PyObject *type, *value, *traceback;
  // The pending error is fetched and normalised so that its exception instance can be formatted
  // with %S. PyErr_Format then replaces the pending error, so the fetched references are released
  // by hand afterwards.
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyErr_Format(PyExc_ImportError, "zelk needs numpy 1.16 or later: %S", value ? value : Py_None);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  return false;
}

PyObject* initModule() {
  // The module keeps the first interpreter's objects; a second one would share them.
  if (gInitialised) {
    PyErr_SetString(PyExc_ImportError,
                    "zelk is initialised once per process and cannot be initialised again");
    return nullptr;
  }
  // numpy is imported as a Python module before its C-API table, and the reference is kept so that
  // it can be published as `np`.
  PyRef numpy(PyImport_ImportModule("numpy"));
  if (!numpy || !importNumpyApi()) return nullptr;
  // Outside the host this import fails, and its own ImportError stays pending as the import error
  // of `zelk`.
  PyRef bpy(PyImport_ImportModule("bpy"));
  if (!bpy) return nullptr;
  PyRef app(PyObject_GetAttrString(bpy.get(), "app"));
  // If `app` is missing, its AttributeError stays set and `version` stays null as well, so the
  // single check that follows covers both lookups.
  PyRef version(app ? PyObject_GetAttrString(app.get(), "version") : nullptr);
  if (!version) return nullptr;
  PyRef module(PyModule_Create(&kModule));
  // PyModule_AddObjectRef takes its own reference, so each PyRef still drops the one it holds. On
  // any failure, `module` releases the half-built module and the error set by the failing call is
  // reported.
  if (!module || PyModule_AddObjectRef(module.get(), "np", numpy.get()) < 0 ||
      PyModule_AddObjectRef(module.get(), "bpy", bpy.get()) < 0 ||
      PyModule_AddObjectRef(module.get(), "b3d_version", version.get()) < 0)
    return nullptr;
  gInitialised = true;
  return module.release();
}

}  // namespace
}  // namespace zelk

// The interpreter finds this entry point by name, so it must stay `PyInit_` followed by the module
// name given in `kModule`.
PyMODINIT_FUNC PyInit_zelk(void) { return zelk::initModule(); }
