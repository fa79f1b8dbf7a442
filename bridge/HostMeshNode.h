#pragma once
// One whole node from a host mesh's arrays: its triangles are regrouped per material and
// handed to the mesh adapter in one call per material, with the host's first two coordinates
// swapped, positions scaled and the v of every uv flipped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/Instance.h"

class MaxAdapter;

// A read-only view of `size` elements of T, `stride` bytes apart (any stride, any alignment),
// such as a one-dimensional numpy array that may be a strided view.
template <class T>
struct StridedArray {
  const std::byte* data = nullptr;
  std::size_t size = 0;
  std::ptrdiff_t stride = sizeof(T);

  T operator[](std::size_t i) const {
    T value;
    std::memcpy(&value, data + static_cast<std::ptrdiff_t>(i) * stride, sizeof value);
    return value;
  }
};

// The host mesh, as the host's Python interface lays it out.
struct HostMeshArrays {
  StridedArray<int32_t> triangleCorners;  // three corner indices per triangle
  StridedArray<int32_t> cornerVertices;   // the vertex index of each corner
  StridedArray<float> vertexPositions;    // x, y, z per vertex
  StridedArray<float> cornerNormals;      // x, y, z per corner
  StridedArray<float> cornerUvs;          // u, v per corner
  StridedArray<int32_t> triangleSlots;    // per triangle, an index into materialNumbers
  StridedArray<int32_t> materialNumbers;  // material numbers; its size is the triangle count T
};

// Adds node `nodeId` (path, transform) with the T triangles of `mesh`. Triangle i's material is
// materialNumbers[triangleSlots[i]], read as 0 when it is not an index into `materialNames`.
// Each corner adds its vertex position as (y, x, z) times `scaleFactor`, its normal as (y, x, z)
// and its uv as (u, 1 - v). Materials without triangles add nothing; the node ends at once.
// Nothing happens when `materialNames` is empty or the mesh has no whole vertex, normal or uv.
// Every index is checked before the node begins: one that reaches outside its array throws
// std::invalid_argument (more triangles than the int32 counts reach: std::length_error), and
// so does an empty `nodeId` the adapter never registered (std::out_of_range, as the adapter's
// end would); the adapter and the scene model are then unchanged.
void addHostMeshNode(MaxAdapter& adapter, const std::u16string& nodeId,
                     const std::u16string& nodePath, const Transform& transform,
                     const std::vector<std::u16string>& materialNames, const HostMeshArrays& mesh,
                     float scaleFactor, bool visible);
