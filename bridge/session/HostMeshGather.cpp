#include "bridge/session/HostMeshGather.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "bridge/base/FreshVectors.h"
#include "bridge/base/Require.h"

namespace {

// Triangles per block at most: the unit of work handed to the runner.
constexpr std::size_t kBlockTriangles = 1 << 14;

// Triangle t's material: materialNumbers[triangleSlots[t]], read as 0 when not below
// `materials`.
std::size_t materialOf(const HostMeshArrays& mesh, std::size_t materials, std::size_t t) {
  const int32_t slot = mesh.triangleSlots[t];
  require(slot >= 0 && static_cast<std::size_t>(slot) < mesh.materialNumbers.size,
          "a split_uvs value is outside material_indices");
  const int32_t material = mesh.materialNumbers[static_cast<std::size_t>(slot)];
  return material < 0 || static_cast<std::size_t>(material) >= materials
             ? 0
             : static_cast<std::size_t>(material);
}

}  // namespace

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
  require(mesh.triangleSlots.size >= triangles, "split_uvs holds fewer values than triangles");

  // The triangles in blocks, each block's triangle count per material kept in a table of
  // blocks x materials; with many materials the blocks grow, so the table holds no more
  // entries than the triangles (or the materials, when there are more).
  const std::size_t blocks = std::max<std::size_t>(
      1, std::min((triangles + kBlockTriangles - 1) / kBlockTriangles, triangles / materials));
  const std::size_t perBlock = (triangles + blocks - 1) / blocks;
  auto blockRange = [&](std::size_t b) {
    return std::pair{std::min(b * perBlock, triangles), std::min((b + 1) * perBlock, triangles)};
  };
  std::vector<uint32_t> table(blocks * materials);
  run(blocks, [&](std::size_t firstBlock, std::size_t lastBlock) {
    for (std::size_t b = firstBlock; b < lastBlock; ++b) {
      uint32_t* counts = table.data() + b * materials;
      const auto [begin, end] = blockRange(b);
      for (std::size_t t = begin; t < end; ++t) ++counts[materialOf(mesh, materials, t)];
    }
  });
  // Each entry becomes the rank of the block's first triangle among its material's triangles,
  // so triangles keep their order within a material whatever the blocks' threads.
  std::vector<MaterialTriangles> groups(materials);
  for (std::size_t m = 0; m < materials; ++m) {
    uint32_t before = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      const uint32_t count = table[b * materials + m];
      table[b * materials + m] = before;
      before += count;
    }
    groups[m].count = before;
  }

  const std::size_t vertices = mesh.vertexPositions.size / 3;
  const std::size_t normals = mesh.cornerNormals.size / 3;
  const std::size_t uvs = mesh.cornerUvs.size / 2;
  if (vertices == 0 || normals == 0 || uvs == 0) return std::nullopt;
  require(mesh.triangleCorners.size / 3 >= triangles,
          "tottrisize holds fewer than 3 corners per triangle");
  const std::size_t corners = std::min({normals, uvs, mesh.cornerVertices.size});

  FreshSizes<float> arrays;
  for (MaterialTriangles& group : groups) {
    arrays.push_back({&group.positions, 9 * group.count});
    arrays.push_back({&group.normals, 9 * group.count});
    arrays.push_back({&group.uvs, 6 * group.count});
  }
  resizeFresh(arrays);
  // Every triangle writes only its own slots of its material's arrays.
  run(blocks, [&](std::size_t firstBlock, std::size_t lastBlock) {
    const auto& position = mesh.vertexPositions;
    const auto& normal = mesh.cornerNormals;
    const auto& uv = mesh.cornerUvs;
    for (std::size_t b = firstBlock; b < lastBlock; ++b) {
      uint32_t* next = table.data() + b * materials;
      const auto [begin, end] = blockRange(b);
      for (std::size_t t = begin; t < end; ++t) {
        const std::size_t material = materialOf(mesh, materials, t);
        MaterialTriangles& group = groups[material];
        const std::size_t rank = next[material]++;
        float* p = group.positions.data() + 9 * rank;
        float* n = group.normals.data() + 9 * rank;
        float* u = group.uvs.data() + 6 * rank;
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
    }
  });
  return groups;
}
