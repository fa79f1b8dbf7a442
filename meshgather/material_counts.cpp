// Each triangle's material index from host memory, and the triangle count per material index.
#include "meshgather/functions.h"
#include "meshgather/host_mesh.h"
#include "meshgather/work_array.h"

namespace zelk {

// Returns a new int32 array with one material index per triangle of the host mesh record at
// `mesh_ptr`. A zero triangle count gives an empty array and reads no host array, so null array
// addresses are refused only when there are triangles to read.
PyObject* pyGetMaterialIndices(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"mesh_ptr", nullptr};
  PyObject* meshObj;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:get_material_indices",
                                   const_cast<char**>(keywords), &meshObj))
    return nullptr;
  std::uint64_t meshPtr = 0;
  if (!toAddress(meshObj, meshPtr)) return nullptr;
  const HostMeshView mesh = readHostMeshView(meshPtr);
  if (mesh.totTris < 0) return raiseValue("the mesh record holds a negative triangle count");
  if (mesh.totTris > 0 && (!mesh.polygons || !mesh.loopTriangles))
    return raiseValue("the mesh record holds a null array address");

  auto* result = zeroArray(mesh.totTris, NPY_INT32);
  if (!result) return nullptr;
  auto* out = static_cast<std::int32_t*>(PyArray_DATA(result));
  // For triangle i, the unsigned 32-bit value at byte 12 of its loop-triangle record is used as a
  // polygon index, and that polygon's signed 16-bit material slot is widened into the result. The
  // polygon index is used as read, so it must lie inside the host's polygon array.
  for (std::int64_t i = 0; i < mesh.totTris; ++i) {
    const std::uint64_t polygon = loadAt<std::uint32_t>(
        mesh.loopTriangles, static_cast<std::uint64_t>(i) * kLoopTriangleStride + 12);
    out[i] = loadAt<std::int16_t>(mesh.polygons, polygon * kPolygonStride + kPolygonMaterialSlot);
  }
  return reinterpret_cast<PyObject*>(result);
}

// Counts how many entries of `material_indices` hold each value 0 to material_count - 1. For
// example, indices [0, 2, 2, 5] with material_count 3 give [1, 0, 2], and the 5 is dropped.
PyObject* pyGetTriCountPerMaterialIndex(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"material_indices", "material_count", nullptr};
  PyObject *materialsObj, *countObj;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO:get_tri_count_per_material_index",
                                   const_cast<char**>(keywords), &materialsObj, &countObj))
    return nullptr;
  PyArrayObject* materials;
  std::int32_t materialCount = 0;
  if (!checkArray(materialsObj, "material_indices", NPY_INT32, materials) ||
      !toInt32(countObj, "material_count", materialCount))
    return nullptr;
  // A negative count is refused before any allocation, with the wording numpy itself uses for
  // negative sizes.
  if (materialCount < 0) return raiseValue("negative dimensions are not allowed");

  PyRef result(reinterpret_cast<PyObject*>(zeroArray(materialCount, NPY_INT32)));
  // With material_count 0, the empty result is returned before `material_indices` is looked at, so
  // None is accepted there. For a positive count, None raises the TypeError that subscripting None
  // would raise.
  if (!result || materialCount < 1) return result.release();
  if (!materials) {
    PyErr_SetString(PyExc_TypeError, "'NoneType' object is not subscriptable");
    return nullptr;
  }
  // One counting pass; indices outside [0, material_count) are counted nowhere.
  auto* out =
      static_cast<std::int32_t*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(result.get())));
  // The counts build up in a 64-bit work array and are narrowed to int32 only when they are copied
  // into the zero-filled result.
  WorkArray<std::int64_t> tally(static_cast<std::size_t>(materialCount));
  if (!tally) return PyErr_NoMemory();
  // Reading through the strided view means a non-contiguous input array is counted in place,
  // without a copy.
  const StridedInt32 view = int32View(materials);
  for (std::int64_t i = 0; i < view.size; ++i) {
    const std::int32_t m = view[i];
    if (m >= 0 && m < materialCount) ++tally[static_cast<std::size_t>(m)];
  }
  for (std::int32_t m = 0; m < materialCount; ++m)
    out[m] = static_cast<std::int32_t>(tally[static_cast<std::size_t>(m)]);
  return result.release();
}

}  // namespace zelk
