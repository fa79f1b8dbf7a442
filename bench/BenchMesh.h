#pragma once
// The large mesh of the scene-sync benchmarks: positions, normals, tangents and one UV set of
// `vertices` vertices and twice as many triangles (about 72 MB at a million vertices), with
// its bounds and data flags set, ready to write.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kv/mesh/Mesh.h"

namespace zelkbench {

// `shift` moves every value, so two meshes differ everywhere.
inline std::shared_ptr<kv::Mesh> makeLargeMesh(size_t vertices, float shift = 0.0f) {
  const size_t triangles = 2 * vertices;
  auto m = kv::Mesh::create();
  m->points.resizeDiscard(vertices);
  m->normals.resizeDiscard(vertices);
  m->tangents.resizeDiscard(vertices);
  m->uv0.resizeDiscard(vertices);
  m->indices.resizeDiscard(3 * triangles);
  for (size_t i = 0; i < vertices; ++i) {
    const float f = float(i) * 1e-3f + shift;
    m->points[i] = {f, 2 * f, -f};
    m->normals[i] = {0, shift, 1};
    m->tangents[i] = {1, 0, shift, 1};
    m->uv0[i] = {f, 1 - f};
  }
  for (size_t i = 0; i < 3 * triangles; ++i) m->indices[i] = int32_t((i * 7) % vertices);
  m->path = "/scene/mesh";
  m->updateBounds();
  m->setupDataFlags();
  return m;
}

}  // namespace zelkbench
