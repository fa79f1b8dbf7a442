// The raw-memory gatherer: copies a host mesh's triangles into `tri_data` by reading the
// host's arrays in memory at the element sizes of one host version. No Python in here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "meshgather/host_mesh.h"
#include "meshgather/tri_layout.h"

namespace zelk {

enum class MaterialCheck { Ok, OutOfRange, CountMismatch };

// Checks the caller's arrays before any host memory is read: every one of the first `tris`
// entries of `materials` lies in [0, materialCount) (else OutOfRange), and entry m of `counts`
// equals the number of those entries equal to m (else CountMismatch). On Ok, `trueCounts`
// holds the per-material counts. Preconditions: materials.size >= tris, counts.size >=
// materialCount, both non-negative.
MaterialCheck checkMaterials(StridedInt32 materials, std::int64_t tris, StridedInt32 counts,
                             std::int32_t materialCount, std::vector<std::int64_t>& trueCounts);

enum class GatherStatus { Ok, NormalRowOutOfRange };

// Fills `triData` (24 * mesh.totTris zeroed floats) for `layout`. Preconditions:
// checkMaterials gave Ok for `materials` and `counts`; when totTris > 0 the vertex, corner and
// triangle addresses (and the UV address when hasUv) are non-zero; every corner and vertex
// index the host arrays hold lies inside those arrays. A corner without a row in `normals`
// stops the gather with NormalRowOutOfRange (the caller drops the partial result).
GatherStatus gatherRaw(HostLayout layout, const HostMeshView& mesh, StridedInt32 materials,
                       NormalRows normals, std::span<const std::int64_t> counts, float* triData);

}  // namespace zelk
