#pragma once
// One whole node from a host mesh's arrays: its triangles are regrouped per material and
// handed to the mesh adapter in one call per material, with the host's first two coordinates
// swapped, positions scaled and the v of every uv flipped.
#include <string>
#include <vector>

#include "bridge/session/HostMeshGather.h"
#include "bridge/scene/Instance.h"

class MaxAdapter;

// Adds node `nodeId` (path, transform, triangle hint T) with the triangles of `mesh` as
// gatherHostMesh reads them (large meshes on worker threads): one addition per material that
// has triangles, then the end of the node. Nothing happens when gatherHostMesh finds nothing
// to add. Everything is checked before the node begins, so on an exception (those of
// gatherHostMesh, std::invalid_argument for a mesh name another node holds (see MaxAdapter),
// or std::out_of_range "invalid unordered_map<K, T> key" for an empty
// `nodeId` the adapter never registered, as the adapter's end would throw) the adapter and
// the scene model are unchanged.
void addHostMeshNode(MaxAdapter& adapter, const std::u16string& nodeId,
                     const std::u16string& nodePath, const Transform& transform,
                     const std::vector<std::u16string>& materialNames, const HostMeshArrays& mesh,
                     float scaleFactor, bool visible);
