#include "bridge/session/HostMeshGather.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "bridge/base/Require.h"

std::optional<std::vector<MaterialTriangles>> gatherHostMesh(const HostMeshArrays& mesh,
                                                             std::size_t materials,
                                                             float scaleFactor,
                                                             const RangeRunner& run) {
  const std::size_t triangles = mesh.materialNumbers.size;
  if (materials == 0) return std::nullopt;
  // Each material's mesh may hold 3 vertices per triangle, numbered by int32 indices.
  if (triangles > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) / 3) {
    throw std::length_error("more triangles than one node can hold");
  }

  // Each triangle's material and its place among that material's triangles.
  require(mesh.triangleSlots.size >= triangles, "split_uvs holds fewer values than triangles");
  std::vector<int32_t> materialOf(triangles);
  std::vector<uint32_t> rank(triangles);
  std::vector<MaterialTriangles> groups(materials);
  for (std::size_t i = 0; i < triangles; ++i) {
    const int32_t slot = mesh.triangleSlots[i];
    require(slot >= 0 && static_cast<std::size_t>(slot) < triangles,
            "a split_uvs value is outside material_indices");
    int32_t material = mesh.materialNumbers[static_cast<std::size_t>(slot)];
    if (material < 0 || static_cast<std::size_t>(material) >= materials) material = 0;
    materialOf[i] = material;
    rank[i] = static_cast<uint32_t>(groups[static_cast<std::size_t>(material)].count++);
  }

  const std::size_t vertices = mesh.vertexPositions.size / 3;
  const std::size_t normals = mesh.cornerNormals.size / 3;
  const std::size_t uvs = mesh.cornerUvs.size / 2;
  if (vertices == 0 || normals == 0 || uvs == 0) return std::nullopt;
  require(mesh.triangleCorners.size / 3 >= triangles,
          "tottrisize holds fewer than 3 corners per triangle");
  const std::size_t corners = std::min({normals, uvs, mesh.cornerVertices.size});

  for (MaterialTriangles& group : groups) {
    group.positions.resize(9 * group.count);
    group.normals.resize(9 * group.count);
    group.uvs.resize(6 * group.count);
  }
  // Every triangle writes only its own slots of its material's arrays.
  run(triangles, [&](std::size_t begin, std::size_t end) {
    const auto& position = mesh.vertexPositions;
    const auto& normal = mesh.cornerNormals;
    const auto& uv = mesh.cornerUvs;
    for (std::size_t t = begin; t < end; ++t) {
      MaterialTriangles& group = groups[static_cast<std::size_t>(materialOf[t])];
      float* p = group.positions.data() + 9 * std::size_t{rank[t]};
      float* n = group.normals.data() + 9 * std::size_t{rank[t]};
      float* u = group.uvs.data() + 6 * std::size_t{rank[t]};
      for (std::size_t k = 0; k < 3; ++k) {
        const int32_t corner = mesh.triangleCorners[3 * t + k];
        require(corner >= 0 && static_cast<std::size_t>(corner) < corners,
                "a corner index is outside loops, split_coords or split_normals");
        const std::size_t c = static_cast<std::size_t>(corner);
        const int32_t vertex = mesh.cornerVertices[c];
        require(vertex >= 0 && static_cast<std::size_t>(vertex) < vertices,
                "a vertex index is outside vertex_indexes");
        const std::size_t v = static_cast<std::size_t>(vertex);
        *p++ = position[3 * v + 1] * scaleFactor;
        *p++ = position[3 * v] * scaleFactor;
        *p++ = position[3 * v + 2] * scaleFactor;
        *n++ = normal[3 * c + 1];
        *n++ = normal[3 * c];
        *n++ = normal[3 * c + 2];
        *u++ = uv[2 * c];
        *u++ = 1.0f - uv[2 * c + 1];
      }
    }
  });
  return groups;
}
