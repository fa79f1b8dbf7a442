// The raw-memory gatherer: copies a host mesh's triangles into `tri_data` by reading the
// host's arrays in memory at the element sizes of one host version. No Python in here.
#pragma once

#include <cstdint>

#include "meshgather/host_mesh.h"
#include "meshgather/tri_layout.h"

namespace zelk {

// Why a gather gave no result, in the order a caller reports them: a call that breaks
// several of these gets the first, as if the arrays were checked in full before the gather.
enum class GatherStatus {
  Ok,
  MaterialOutOfRange,   // one of the first T material indices lies outside [0, M)
  CountMismatch,        // entry m of the counts is not the number of triangles of material m
  NullHostArray,        // T > 0 and a host array the gather reads has a null address
  NormalRowOutOfRange,  // a corner has no row in the normals
  OutOfMemory,          // a working array of M entries could not be allocated
};

// Fills `triData` (24 * mesh.totTris zeroed floats) from host memory at the strides of
// `layout`, checking the caller's arrays as it goes: no triangle is written before its
// material index and its slot inside its material's block are known to be valid, so a call
// with wrong indices or counts never writes outside `triData` or reads outside the caller's
// arrays. On any status but Ok the content of `triData` is unspecified.
// Preconditions: totTris and totMaterials are non-negative, `materials` holds at least totTris
// entries and `counts` at least totMaterials; every corner and vertex index the host arrays
// hold lies inside those arrays.
[[nodiscard]] GatherStatus gatherRaw(HostLayout layout, const HostMeshView& mesh,
                                     StridedInt32 materials, StridedInt32 counts,
                                     NormalRows normals, float* triData);

}  // namespace zelk
