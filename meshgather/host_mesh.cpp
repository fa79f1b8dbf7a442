/*
 * Copies the eight fields the gatherers use out of the host's mesh record, each loaded by memcpy
 * at its fixed offset.
 */
#include "meshgather/host_mesh.h"

namespace zelk {

HostMeshView readHostMeshView(std::uint64_t address) {
  HostMeshView view;
  // Each field is read once here, so callers work from this copy rather than rereading host
  // memory.
  view.vertices = loadAt<std::uint64_t>(address, record::kVertices);
  view.polygons = loadAt<std::uint64_t>(address, record::kPolygons);
  view.loops = loadAt<std::uint64_t>(address, record::kLoops);
  view.uv = loadAt<std::uint64_t>(address, record::kUv);
  view.loopTriangles = loadAt<std::uint64_t>(address, record::kLoopTriangles);
  view.hasUv = loadAt<std::int32_t>(address, record::kHasUv);
  view.totTris = loadAt<std::int32_t>(address, record::kTotTris);
  view.totMaterials = loadAt<std::int32_t>(address, record::kTotMaterials);
  return view;
}

}  // namespace zelk
