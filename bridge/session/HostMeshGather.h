#pragma once
// Reading a host mesh's arrays: every index is checked against the array it reaches into
// before anything is read through it, and the triangles are regrouped per material.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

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

// One material's triangles: 9 position, 9 normal and 6 uv floats per triangle.
struct MaterialTriangles {
  std::size_t count = 0;
  std::vector<float> positions, normals, uvs;
};

// Runs body(begin, end) over ranges that together cover [0, count) exactly once; ranges may
// run on several threads at once. An exception from a body reaches the caller. The gather
// hands it blocks of up to 16384 triangles (fewer, larger blocks when there are more
// materials than that), so a mesh of fewer triangles is a single block.
using RangeRunner = std::function<void(std::size_t count,
                                       const std::function<void(std::size_t, std::size_t)>& body)>;

// The T triangles of `mesh`, one entry per material number below `materials`. Triangle i's
// material is materialNumbers[triangleSlots[i]], read as 0 when it is not below `materials`.
// Each corner gives its vertex position as (y, x, z) times `scaleFactor`, its normal as
// (y, x, z) and its uv as (u, 1 - v); triangles keep their order within a material.
// Nothing (no entries) when `materials` is 0 or the mesh has no whole vertex, normal or uv.
// Throws std::invalid_argument when an index reaches outside its array (or an array is too
// short for T), std::length_error when T passes what int32 vertex indices can number.
std::optional<std::vector<MaterialTriangles>> gatherHostMesh(const HostMeshArrays& mesh,
                                                             std::size_t materials,
                                                             float scaleFactor,
                                                             const RangeRunner& run);
