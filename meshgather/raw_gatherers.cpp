// The raw-memory gatherers as Python functions: the arguments and the record are checked
// before any host array is read (the material indices and counts block by block, before the
// block's triangles are read), and a failure is an exception or None, never a partly filled
// array.
#include "meshgather/functions.h"
#include "meshgather/host_mesh.h"
#include "meshgather/raw_gather.h"

namespace zelk {
namespace {

// Null-terminated keyword list shared by the three layout entry points and the dispatcher, so each
// accepts the four arguments by position or by these names.
const char* kGatherKeywords[] = {"mesh_ptr", "material_indices", "tris_per_material",
                                 "split_normals", nullptr};

// Parses and checks the arguments and the record's counts, then fills a fresh zero array through
// gatherRaw; `format` ends in ':name' so argument errors carry the Python function's name. Returns
// the array, None for a bad material index, or null with an exception set.
PyObject* gatherRawPython(HostLayout layout, const char* format, PyObject* args, PyObject* kwargs) {
  PyObject *meshObj, *materialsObj, *countsObj, *normalsObj;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(kGatherKeywords),
                                   &meshObj, &materialsObj, &countsObj, &normalsObj))
    return nullptr;
  std::uint64_t meshPtr = 0;
  PyArrayObject *materials, *counts, *normalsArray;
  if (!toAddress(meshObj, meshPtr) ||
      !checkArray(materialsObj, "material_indices", NPY_INT32, materials) ||
      !checkArray(countsObj, "tris_per_material", NPY_INT32, counts) ||
      !checkArray(normalsObj, "split_normals", NPY_FLOAT32, normalsArray))
    return nullptr;

  const HostMeshView mesh = readHostMeshView(meshPtr);
  // Checked before the length tests: a negative totTris would pass them and give a negative output
  // size.
  if (mesh.totTris < 0 || mesh.totMaterials < 0)
    return raiseValue("the mesh record holds a negative triangle or material count");
  // Arrays longer than the record's counts are accepted; only shorter ones are refused.
  if (lengthOf(materials) < mesh.totTris)
    return raiseValue("material_indices holds fewer entries than the mesh has triangles");
  if (lengthOf(counts) < mesh.totMaterials)
    return raiseValue("tris_per_material holds fewer entries than the mesh has materials");

  PyRef normalsHolder;
  NormalRows normals;
  // normalsHolder lives until the function returns, so the rows gatherRaw reads through `normals`
  // stay valid.
  if (!normalRowsOf(normalsObj, normalsHolder, normals)) return nullptr;

  // kTriSize float32 per triangle, e.g. 10 triangles give 240 floats; zero-filled, so any section
  // left unwritten reads as 0.
  PyRef triData(reinterpret_cast<PyObject*>(zeroArray(kTriSize * mesh.totTris, NPY_FLOAT32)));
  if (!triData) return nullptr;
  float* out = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(triData.get())));
  // Every non-Ok status returns before release, so the PyRef drops the array and no partly filled
  // one reaches Python.
  switch (gatherRaw(layout, mesh, int32View(materials), int32View(counts), normals, out)) {
    case GatherStatus::Ok: break;
    // None, not an exception, signals a bad material index to the caller.
    case GatherStatus::MaterialOutOfRange: Py_RETURN_NONE;
    case GatherStatus::CountMismatch:
      return raiseValue("tris_per_material does not hold the triangle count of each material");
    case GatherStatus::NullHostArray:
      return raiseValue("the mesh record holds a null array address");
    case GatherStatus::NormalRowOutOfRange: return raiseOutOfBounds();
    case GatherStatus::OutOfMemory: return PyErr_NoMemory();
  }
  return triData.release();
}

// Python comparison of version[index] with `value`: 1 true, 0 false, -1 error.
int compareVersionItem(PyObject* version, Py_ssize_t index, int op, long value) {
  // Generic Python item access, so `version` may be any subscriptable; PyRef owns each reference.
  // A missing index or an ordering the types refuse (a string against 4 with Py_GT) gives -1;
  // equality between unlike types gives 0.
  PyRef key(PyLong_FromSsize_t(index));
  if (!key) return -1;
  PyRef item(PyObject_GetItem(version, key.get()));
  if (!item) return -1;
  PyRef number(PyLong_FromLong(value));
  if (!number) return -1;
  return PyObject_RichCompareBool(item.get(), number.get(), op);
}

}  // namespace

// Each entry point fixes one host layout and the function name shown in argument errors.
PyObject* pyGather293(PyObject*, PyObject* args, PyObject* kwargs) {
  return gatherRawPython(HostLayout::V293, "OOOO:get_mesh_tri_data_multi_material__293_to_300",
                         args, kwargs);
}

PyObject* pyGather310(PyObject*, PyObject* args, PyObject* kwargs) {
  return gatherRawPython(HostLayout::V310, "OOOO:get_mesh_tri_data_multi_material__310_to_340",
                         args, kwargs);
}

PyObject* pyGather350(PyObject*, PyObject* args, PyObject* kwargs) {
  return gatherRawPython(HostLayout::V350, "OOOO:get_mesh_tri_data_multi_material__350_to_current",
                         args, kwargs);
}

// Checks the arrays before reading b3d_version, then picks a layout: 3.5 and later minors go to
// V350, 3.1 to 3.4 to V310, 3.0 and any 2.x to V293; any other major raises RuntimeError. mesh_ptr
// is checked only by the chosen gatherer, which parses the arguments again.
PyObject* pyGatherDispatch(PyObject* self, PyObject* args, PyObject* kwargs) {
  PyObject *meshObj, *materialsObj, *countsObj, *normalsObj;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOO:get_mesh_tri_data_multi_material",
                                   const_cast<char**>(kGatherKeywords), &meshObj, &materialsObj,
                                   &countsObj, &normalsObj))
    return nullptr;
  // One sink for all three checks; only their success matters here.
  PyArrayObject* unused;
  if (!checkArray(materialsObj, "material_indices", NPY_INT32, unused) ||
      !checkArray(countsObj, "tris_per_material", NPY_INT32, unused) ||
      !checkArray(normalsObj, "split_normals", NPY_FLOAT32, unused))
    return nullptr;

  // Looked up at every call: a script may rebind it.
  PyRef version(PyObject_GetAttrString(self, "b3d_version"));
  if (!version) return nullptr;
  const int major3 = compareVersionItem(version.get(), 0, Py_EQ, 3);
  if (major3 < 0) return nullptr;
  if (major3) {
    const int after34 = compareVersionItem(version.get(), 1, Py_GT, 4);
    if (after34 < 0) return nullptr;
    if (after34) return pyGather350(self, args, kwargs);
    const int after30 = compareVersionItem(version.get(), 1, Py_GT, 0);
    if (after30 < 0) return nullptr;
    return after30 ? pyGather310(self, args, kwargs) : pyGather293(self, args, kwargs);
  }
  const int major2 = compareVersionItem(version.get(), 0, Py_EQ, 2);
  if (major2 < 0) return nullptr;
  if (major2) return pyGather293(self, args, kwargs);
  // Other hosts lay their meshes out differently: reading them at the 2.93 strides would
  // return garbage or run past the host's arrays.
  PyErr_Format(PyExc_RuntimeError,
               "host version %R has no raw mesh layout here; use "
               "get_mesh_tri_data_multi_material__360_to_current",
               version.get());
  return nullptr;
}

}  // namespace zelk
