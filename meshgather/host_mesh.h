// The record a host script hands over (`mesh_ptr`) and the element layouts of the host arrays
// it points to. All of it is host memory: read only, never kept, never freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelk {

// Byte offsets inside the 72-byte record (little-endian, 64-bit addresses).
namespace record {
inline constexpr std::size_t kVertices = 0;
inline constexpr std::size_t kPolygons = 16;
inline constexpr std::size_t kLoops = 24;
inline constexpr std::size_t kUv = 32;
inline constexpr std::size_t kLoopTriangles = 40;
inline constexpr std::size_t kHasUv = 60;
inline constexpr std::size_t kTotTris = 64;
inline constexpr std::size_t kTotMaterials = 68;
}  // namespace record

// Element sizes and field offsets that every host version shares.
inline constexpr std::size_t kPolygonStride = 12;
inline constexpr std::size_t kPolygonMaterialSlot = 8;  // int16
inline constexpr std::size_t kLoopStride = 8;           // uint32 vertex index at 0
inline constexpr std::size_t kLoopTriangleStride = 16;  // uint32 corners at 0, 4, 8; polygon at 12

// The host memory layouts: vertex and corner-UV element sizes changed between host versions
// (vertex `co` and corner `uv` sit at offset 0 in each).
enum class HostLayout { V293, V310, V350 };

template <HostLayout L>
inline constexpr std::size_t kVertexStride = L == HostLayout::V293   ? 20
                                             : L == HostLayout::V310 ? 16
                                                                     : 12;
template <HostLayout L>
inline constexpr std::size_t kUvStride = L == HostLayout::V350 ? 8 : 12;

// The fields of the record that are read.
struct HostMeshView {
  std::uint64_t vertices = 0;
  std::uint64_t polygons = 0;
  std::uint64_t loops = 0;
  std::uint64_t uv = 0;
  std::uint64_t loopTriangles = 0;
  std::int32_t hasUv = 0;
  std::int32_t totTris = 0;
  std::int32_t totMaterials = 0;
};

// Loads a T from host memory at base + byteOffset. Offsets are 64-bit so that element
// addresses of large meshes never wrap; memcpy because host elements need not be aligned.
template <class T>
inline T loadAt(std::uint64_t base, std::uint64_t byteOffset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const void*>(base + byteOffset), sizeof value);
  return value;
}

// Reads the record at `address`. Precondition: address is non-zero and 72 bytes are readable.
HostMeshView readHostMeshView(std::uint64_t address);

}  // namespace zelk
