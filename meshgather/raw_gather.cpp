#include "meshgather/raw_gather.h"

#include <algorithm>

#include "meshgather/work_array.h"

namespace zelk {
namespace {

// The full check of the caller's arrays, for calls that fail: which failure to report.
GatherStatus classify(StridedInt32 materials, std::int64_t tris, StridedInt32 counts,
                      std::int32_t materialCount, GatherStatus otherwise) {
  WorkArray<std::int64_t> trueCounts(static_cast<std::size_t>(materialCount));
  if (!trueCounts) return GatherStatus::OutOfMemory;
  for (std::int64_t t = 0; t < tris; ++t) {
    const std::int32_t mat = materials[t];
    if (mat < 0 || mat >= materialCount) return GatherStatus::MaterialOutOfRange;
    ++trueCounts[static_cast<std::size_t>(mat)];
  }
  for (std::int32_t m = 0; m < materialCount; ++m) {
    if (counts[m] != trueCounts[static_cast<std::size_t>(m)]) return GatherStatus::CountMismatch;
  }
  return otherwise;
}

inline float loadFloat(const char* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Writes triangles [first, last) into their slots, taking each from `next` of its material.
// The material indices must have been checked. False when a corner has no normal row.
using ScatterFn = bool (*)(const HostMeshView& mesh, StridedInt32 materials,
                           const NormalRows& normals, std::int64_t first, std::int64_t last,
                           BlockStart* next, float* triData);

// One kernel for every host version: only the two element sizes differ, and as template
// arguments they become constant strides in the address arithmetic. UVs and the normals'
// column stride are fixed per call, so they are template arguments too: values go straight
// from the loads to the stores, with no branch and no stack copy per corner.
template <HostLayout L, bool HasUv, bool PackedNormals>
[[nodiscard]] bool scatter(const HostMeshView& mesh, StridedInt32 materials,
                           const NormalRows& normals, std::int64_t first, std::int64_t last,
                           BlockStart* next, float* triData) {
  const auto rows = static_cast<std::uint64_t>(normals.rows);
  const std::int64_t colStride = PackedNormals ? std::int64_t{sizeof(float)} : normals.colStride;
  const auto* loopTriangles = reinterpret_cast<const char*>(mesh.loopTriangles);
  const auto* loops = reinterpret_cast<const char*>(mesh.loops);
  const auto* vertices = reinterpret_cast<const char*>(mesh.vertices);
  const auto* uvs = reinterpret_cast<const char*>(mesh.uv);
  for (std::int64_t t = first; t < last; ++t) {
    const BlockStart at = takeSlot(next[static_cast<std::uint32_t>(materials[t])]);
    float* co = triData + at.co;
    float* no = triData + at.no;
    float* uv = triData + at.uv;
    const char* triangle = loopTriangles + static_cast<std::uint64_t>(t) * kLoopTriangleStride;
    for (int j = 0; j < 3; ++j) {
      std::uint32_t c32;
      std::memcpy(&c32, triangle + 4 * j, sizeof c32);
      const std::uint64_t corner = c32;
      if (corner >= rows) return false;
      std::uint32_t v32;
      std::memcpy(&v32, loops + corner * kLoopStride, sizeof v32);
      const char* p = vertices + static_cast<std::uint64_t>(v32) * kVertexStride<L>;
      const char* r = normals.data + static_cast<std::int64_t>(corner) * normals.rowStride;
      co[3 * j] = loadFloat(p + 4);
      co[3 * j + 1] = loadFloat(p);
      co[3 * j + 2] = loadFloat(p + 8);
      no[3 * j] = loadFloat(r + colStride);
      no[3 * j + 1] = loadFloat(r);
      no[3 * j + 2] = loadFloat(r + 2 * colStride);
      if constexpr (HasUv) {
        const char* q = uvs + corner * kUvStride<L>;
        uv[2 * j] = loadFloat(q);
        uv[2 * j + 1] = 1.0f - loadFloat(q + 4);
      }
    }
  }
  return true;
}

template <HostLayout L>
ScatterFn scatterFor(bool hasUv, bool packed) {
  if (hasUv) return packed ? scatter<L, true, true> : scatter<L, true, false>;
  return packed ? scatter<L, false, true> : scatter<L, false, false>;
}

ScatterFn scatterFor(HostLayout layout, const HostMeshView& mesh, const NormalRows& normals) {
  const bool hasUv = mesh.hasUv != 0;
  const bool packed = normals.colStride == sizeof(float);
  switch (layout) {
    case HostLayout::V293: return scatterFor<HostLayout::V293>(hasUv, packed);
    case HostLayout::V310: return scatterFor<HostLayout::V310>(hasUv, packed);
    case HostLayout::V350: break;
  }
  return scatterFor<HostLayout::V350>(hasUv, packed);
}

// Triangles per block of the serial gather: their material indices and slots are checked
// while the block's indices sit in the first-level cache, then the block is written.
constexpr std::int64_t kBlockTris = 2048;

// Checks one block and takes its slots: `left` counts the slots each material has not used.
[[nodiscard]] GatherStatus takeSlots(StridedInt32 materials, std::int64_t first, std::int64_t last,
                                     std::span<std::int64_t> left) {
  const auto materialCount = static_cast<std::uint32_t>(left.size());
  for (std::int64_t t = first; t < last; ++t) {
    const auto mat = static_cast<std::uint32_t>(materials[t]);
    if (mat >= materialCount) return GatherStatus::MaterialOutOfRange;
    if (left[mat]-- == 0) return GatherStatus::CountMismatch;
  }
  return GatherStatus::Ok;
}

[[nodiscard]] GatherStatus gatherSerial(ScatterFn scatterFn, const HostMeshView& mesh,
                                        StridedInt32 materials, const NormalRows& normals,
                                        std::span<std::int64_t> left, std::span<BlockStart> next,
                                        float* triData) {
  for (std::int64_t first = 0; first < mesh.totTris; first += kBlockTris) {
    const std::int64_t last = std::min(std::int64_t{mesh.totTris}, first + kBlockTris);
    const GatherStatus status = takeSlots(materials, first, last, left);
    if (status != GatherStatus::Ok) return status;
    if (!scatterFn(mesh, materials, normals, first, last, next.data(), triData))
      return GatherStatus::NormalRowOutOfRange;
  }
  return GatherStatus::Ok;
}

[[nodiscard]] GatherStatus gatherChecked(HostLayout layout, const HostMeshView& mesh,
                                         StridedInt32 materials, StridedInt32 counts,
                                         NormalRows normals, float* triData) {
  if (mesh.totTris > 0 &&
      (!mesh.vertices || !mesh.loops || !mesh.loopTriangles || (mesh.hasUv != 0 && !mesh.uv)))
    return GatherStatus::NullHostArray;
  const auto materialCount = static_cast<std::size_t>(mesh.totMaterials);
  WorkArray<BlockStart> next(materialCount);  // the larger first: it fails sooner
  if (!next) return GatherStatus::OutOfMemory;
  WorkArray<std::int64_t> left(materialCount);
  if (!left) return GatherStatus::OutOfMemory;
  // Counts that cannot be exact (negative, or not adding up to T) give no block starts.
  std::int64_t total = 0;
  for (std::size_t m = 0; m < materialCount; ++m) {
    left[m] = counts[static_cast<std::int64_t>(m)];
    if (left[m] < 0) return GatherStatus::CountMismatch;
    total += left[m];
  }
  if (total != mesh.totTris) return GatherStatus::CountMismatch;
  blockStarts(left.span(), next.span());
  const ScatterFn scatterFn = scatterFor(layout, mesh, normals);
  return gatherSerial(scatterFn, mesh, materials, normals, left.span(), next.span(), triData);
}

}  // namespace

GatherStatus gatherRaw(HostLayout layout, const HostMeshView& mesh, StridedInt32 materials,
                       StridedInt32 counts, NormalRows normals, float* triData) {
  const GatherStatus status = gatherChecked(layout, mesh, materials, counts, normals, triData);
  if (status == GatherStatus::Ok || status == GatherStatus::OutOfMemory) return status;
  return classify(materials, mesh.totTris, counts, mesh.totMaterials, status);
}

}  // namespace zelk
