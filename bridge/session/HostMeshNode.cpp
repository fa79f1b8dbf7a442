/*
 * Builds one scene node from a host mesh's arrays. gatherHostMesh regroups the triangles per
 * material, using worker threads for large meshes. Then every check that could throw runs before
 * beginPathNodeHint: the empty-id registry check and the mesh-name checks. Only after that does
 * each non-empty group's arrays move into the adapter, followed by endNode.
 */
#include "bridge/session/HostMeshNode.h"

#include <stdexcept>
#include <utility>

#include "bridge/base/ParallelRange.h"
#include "bridge/session/MaxAdapter.h"

namespace {

// The gather's blocks of triangles, one or more per task; a single block (a small mesh) runs
// on the calling thread.
void runOnWorkers(std::size_t blocks, const std::function<void(std::size_t, std::size_t)>& body) {
  // The gather hands over block indices; each body call covers a run of blocks whose triangles
  // write disjoint slots, so the ranges may run concurrently.
  forEachRange(blocks, 2, body, 1);
}

}  // namespace

void addHostMeshNode(MaxAdapter& adapter, const std::u16string& nodeId,
                     const std::u16string& nodePath, const Transform& transform,
                     const std::vector<std::u16string>& materialNames, const HostMeshArrays& mesh,
                     float scaleFactor, bool visible) {
  if (materialNames.empty()) return;
  // endNode would throw this same error for an empty, unregistered id only after the node had
  // begun, so it is raised here while nothing has changed.
  if (nodeId.empty() && !adapter.knowsNode(nodeId)) {
    throw std::out_of_range("invalid unordered_map<K, T> key");
  }
  auto groups = gatherHostMesh(mesh, materialNames.size(), scaleFactor, runOnWorkers);
  if (!groups) return;
  // Name conflicts are found now, before beginPathNodeHint, so a refused node leaves the adapter's
  // open node untouched.
  for (std::size_t m = 0; m < groups->size(); ++m) {
    if ((*groups)[m].count != 0) {
      adapter.requireFreeMeshName(nodeId, MaxAdapter::meshName(nodeId, materialNames[m]));
    }
  }
  // The cast fits: gatherHostMesh throws when T exceeds INT32_MAX / 3.
  adapter.beginPathNodeHint(nodeId, transform, static_cast<uint32_t>(mesh.materialNumbers.size),
                            nodePath, visible);
  for (std::size_t m = 0; m < groups->size(); ++m) {
    MaterialTriangles& group = (*groups)[m];
    if (group.count == 0) continue;
    // A group's count is at most T, so the int32 cast fits.
    adapter.takeTriangles(materialNames[m], static_cast<int32_t>(group.count),
                          std::move(group.positions), std::move(group.normals),
                          std::move(group.uvs));
  }
  adapter.endNode();
}
