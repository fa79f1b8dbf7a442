// The gatherer through the host's Python mesh object: the same `tri_data` as the raw
// gatherers, read through attribute and item access so that it depends on no memory layout.
#include <limits>

#include "meshgather/functions.h"
#include "meshgather/work_array.h"

namespace zelk {
namespace {

// obj[i]; the sequence slot when there is one (no index object to build), else __getitem__.
PyObject* itemAt(PyObject* obj, std::int64_t i) {
  PySequenceMethods* sq = Py_TYPE(obj)->tp_as_sequence;
  if (i >= 0 && sq && sq->sq_item) return PySequence_GetItem(obj, static_cast<Py_ssize_t>(i));
  PyRef key(PyLong_FromLongLong(i));
  return key ? PyObject_GetItem(obj, key.get()) : nullptr;
}

// Item i as an index (any integer conversion) or, with `count`, as a count (an int only).
[[nodiscard]] bool intItem(PyObject* obj, std::int64_t i, const char* name, std::int64_t& out,
                           bool count = false) {
  PyRef item(itemAt(obj, i));
  return item && (count ? toInt64(item.get(), name, out) : convertToInt64(item.get(), name, out));
}

[[nodiscard]] bool floatItem(PyObject* obj, int k, float& out) {
  PyRef item(itemAt(obj, k));
  if (!item) return false;
  const double value = PyFloat_AsDouble(item.get());
  if (value == -1.0 && PyErr_Occurred()) return false;
  out = static_cast<float>(value);
  return true;
}

// A count from `tottrisize`; a negative one is refused as numpy refuses a negative size.
[[nodiscard]] bool sizeEntry(PyObject* tottrisize, const char* key, std::int64_t& out) {
  PyRef name(PyUnicode_FromString(key));
  if (!name) return false;
  PyRef value(PyObject_GetItem(tottrisize, name.get()));
  if (!value || !toInt64(value.get(), key, out)) return false;
  if (out < 0) {
    PyErr_SetString(PyExc_ValueError, "negative dimensions are not allowed");
    return false;
  }
  if (out > std::numeric_limits<std::int32_t>::max()) {
    PyErr_Format(PyExc_OverflowError, "%s does not fit a signed 32-bit integer", key);
    return false;
  }
  return true;
}

struct InterfaceCall {
  PyObject* mesh;
  PyObject* materialIndices;
  PyObject* trisPerMaterial;
  std::int64_t tris;
  std::int64_t materials;
  std::int64_t countEntries;
  std::int64_t totLoopUv;
  NormalRows normals;
  float* triData;
};

enum class Gather { Ok, OutOfBounds, Failed, OutOfMemory };

// The gather proper. An index that does not fit (a count list of another length, a material
// outside [0, M), more triangles of a material than its count, a corner without a normal row)
// gives OutOfBounds before anything is written where it should not be; a failing host lookup
// or conversion gives Failed with its exception set; working arrays that cannot be allocated
// give OutOfMemory.
[[nodiscard]] Gather gatherInterface(const InterfaceCall& call) {
  if (call.countEntries != call.materials) return Gather::OutOfBounds;
  const auto materials = static_cast<std::size_t>(call.materials);
  WorkArray<BlockStart> next(materials);  // the larger first: it fails sooner
  if (!next) return Gather::OutOfMemory;
  WorkArray<std::int64_t> counts(materials);
  if (!counts) return Gather::OutOfMemory;
  WorkArray<std::int64_t> taken(materials);
  if (!taken) return Gather::OutOfMemory;
  std::int64_t total = 0;
  for (std::int64_t m = 0; m < call.materials; ++m) {
    std::int64_t& n = counts[static_cast<std::size_t>(m)];
    if (!intItem(call.trisPerMaterial, m, "triangle count", n, true)) return Gather::Failed;
    if (n < 0 || n > call.tris - total) return Gather::OutOfBounds;
    total += n;
  }
  blockStarts(counts.span(), next.span());

  PyRef loopTriangles(PyObject_GetAttrString(call.mesh, "loop_triangles"));
  PyRef loops(loopTriangles ? PyObject_GetAttrString(call.mesh, "loops") : nullptr);
  PyRef vertices(loops ? PyObject_GetAttrString(call.mesh, "vertices") : nullptr);
  if (!vertices) return Gather::Failed;
  PyRef uvData;
  if (call.totLoopUv != 0) {
    PyRef uvLayers(PyObject_GetAttrString(call.mesh, "uv_layers"));
    PyRef active(uvLayers ? PyObject_GetAttrString(uvLayers.get(), "active") : nullptr);
    uvData.reset(active ? PyObject_GetAttrString(active.get(), "data") : nullptr);
    if (!uvData) return Gather::Failed;
  }

  for (std::int64_t t = 0; t < call.tris; ++t) {
    std::int64_t mat = 0;
    if (!intItem(call.materialIndices, t, "material index", mat)) return Gather::Failed;
    if (mat < 0 || mat >= call.materials) return Gather::OutOfBounds;
    const auto m = static_cast<std::size_t>(mat);
    if (taken[m] == counts[m]) return Gather::OutOfBounds;
    ++taken[m];
    const BlockStart at = takeSlot(next[m]);

    PyRef triangle(itemAt(loopTriangles.get(), t));
    PyRef corners(triangle ? PyObject_GetAttrString(triangle.get(), "loops") : nullptr);
    if (!corners) return Gather::Failed;
    for (int j = 0; j < 3; ++j) {
      std::int64_t corner = 0, vertex = 0;
      if (!intItem(corners.get(), j, "corner index", corner)) return Gather::Failed;
      if (corner < 0 || corner >= call.normals.rows) return Gather::OutOfBounds;
      PyRef loop(itemAt(loops.get(), corner));
      PyRef vertexIndex(loop ? PyObject_GetAttrString(loop.get(), "vertex_index") : nullptr);
      if (!vertexIndex || !convertToInt64(vertexIndex.get(), "vertex index", vertex))
        return Gather::Failed;
      PyRef vert(itemAt(vertices.get(), vertex));
      PyRef co(vert ? PyObject_GetAttrString(vert.get(), "co") : nullptr);
      float p[3], n[3], uv[2];
      if (!co || !floatItem(co.get(), 0, p[0]) || !floatItem(co.get(), 1, p[1]) ||
          !floatItem(co.get(), 2, p[2]))
        return Gather::Failed;
      call.normals.row(corner, n);
      if (uvData) {
        PyRef uvItem(itemAt(uvData.get(), corner));
        PyRef uvValue(uvItem ? PyObject_GetAttrString(uvItem.get(), "uv") : nullptr);
        if (!uvValue || !floatItem(uvValue.get(), 0, uv[0]) || !floatItem(uvValue.get(), 1, uv[1]))
          return Gather::Failed;
      }
      storeCorner(call.triData, at, j, p, n, uvData ? uv : nullptr);
    }
  }
  return Gather::Ok;
}

// A failure of a host lookup or conversion during the gather surfaces as IndexError
// "Error: Index is out of bounds!" with the original exception as its cause; interrupts,
// exits and running out of memory pass through unchanged.
void asOutOfBounds() {
  if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) return;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  raiseOutOfBounds();
  PyObject *newType, *newValue, *newTraceback;
  PyErr_Fetch(&newType, &newValue, &newTraceback);
  PyErr_NormalizeException(&newType, &newValue, &newTraceback);
  PyException_SetCause(newValue, value);  // steals the reference
  PyErr_Restore(newType, newValue, newTraceback);
}

}  // namespace

PyObject* pyGatherInterface(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {
      "mesh", "tottrisize", "material_indices", "tris_per_material", "split_normals", nullptr};
  PyObject *mesh, *tottrisize, *materialIndices, *trisPerMaterial, *splitNormals;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs,
                                   "OOOOO:get_mesh_tri_data_multi_material__360_to_current",
                                   const_cast<char**>(keywords), &mesh, &tottrisize,
                                   &materialIndices, &trisPerMaterial, &splitNormals))
    return nullptr;
  if (tottrisize != Py_None && !PyDict_CheckExact(tottrisize)) {
    PyErr_Format(PyExc_TypeError, "tottrisize must be a dict or None, not %.100s",
                 Py_TYPE(tottrisize)->tp_name);
    return nullptr;
  }
  // Up to the gather, errors pass through as the objects raise them.
  InterfaceCall call{mesh, materialIndices, trisPerMaterial, 0, 0, 0, 0, {}, nullptr};
  if (!sizeEntry(tottrisize, "tot_tris", call.tris) ||
      !sizeEntry(tottrisize, "tot_materials", call.materials))
    return nullptr;
  PyRef triData(reinterpret_cast<PyObject*>(zeroArray(kTriSize * call.tris, NPY_FLOAT32)));
  if (!triData) return nullptr;
  call.triData = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(triData.get())));
  PyRef normalsHolder;
  if (!normalRowsOf(splitNormals, normalsHolder, call.normals)) return nullptr;
  PyRef uvLayers(PyObject_GetAttrString(mesh, "uv_layers"));
  PyRef active(uvLayers ? PyObject_GetAttrString(uvLayers.get(), "active") : nullptr);
  if (!active) return nullptr;
  const int hasActive = PyObject_IsTrue(active.get());
  if (hasActive < 0) return nullptr;
  if (hasActive) {
    PyRef data(PyObject_GetAttrString(active.get(), "data"));
    call.totLoopUv = data ? PyObject_Length(data.get()) : -1;
    if (call.totLoopUv < 0) return nullptr;
  }
  call.countEntries = PyObject_Length(trisPerMaterial);
  if (call.countEntries < 0) return nullptr;

  switch (gatherInterface(call)) {
    case Gather::OutOfBounds: return raiseOutOfBounds();
    case Gather::Failed: asOutOfBounds(); return nullptr;
    case Gather::OutOfMemory: return PyErr_NoMemory();
    case Gather::Ok: break;
  }
  return triData.release();
}

}  // namespace zelk
