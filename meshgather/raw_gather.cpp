#include "meshgather/raw_gather.h"

#include <algorithm>

#include "meshgather/work_array.h"

namespace zelk {
namespace {

// The full check of the caller's arrays, for calls that fail: which failure to report.
GatherStatus classify(StridedInt32 materials, std::int64_t tris, StridedInt32 counts, std::int32_t materialCount,
                      GatherStatus otherwise) {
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

// Triangles per block: their material indices and slots are checked while the block's
// indices sit in the first-level cache, then the block is written.
constexpr std::int64_t kBlockTris = 2048;

inline float loadFloat(const char* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The per-material state of one gather: slots not yet taken, and where the next triangle goes.
struct Cursors {
    std::span<std::int64_t> left;
    std::span<BlockStart> next;
};

// One kernel for every host version: only the two element sizes differ, and as template
// arguments they become constant strides in the address arithmetic. UVs and the normals'
// column stride are fixed per call, so they are template arguments too: values go straight
// from the loads to the stores, with no branch and no stack copy per corner.
template <HostLayout L, bool HasUv, bool PackedNormals>
GatherStatus gatherKernel(const HostMeshView& mesh, StridedInt32 materials, NormalRows normals, Cursors cursors,
                          float* triData) {
    const auto rows = static_cast<std::uint64_t>(normals.rows);
    const auto materialCount = static_cast<std::uint32_t>(cursors.left.size());
    const std::int64_t colStride = PackedNormals ? std::int64_t{sizeof(float)} : normals.colStride;
    const auto* loopTriangles = reinterpret_cast<const char*>(mesh.loopTriangles);
    const auto* loops = reinterpret_cast<const char*>(mesh.loops);
    const auto* vertices = reinterpret_cast<const char*>(mesh.vertices);
    const auto* uvs = reinterpret_cast<const char*>(mesh.uv);
    std::uint32_t blockMaterials[kBlockTris];
    for (std::int64_t first = 0; first < mesh.totTris; first += kBlockTris) {
        const std::int64_t n = std::min(kBlockTris, mesh.totTris - first);
        for (std::int64_t i = 0; i < n; ++i) {
            const auto mat = static_cast<std::uint32_t>(materials[first + i]);
            if (mat >= materialCount) return GatherStatus::MaterialOutOfRange;
            if (cursors.left[mat]-- == 0) return GatherStatus::CountMismatch;
            blockMaterials[i] = mat;
        }
        for (std::int64_t i = 0; i < n; ++i) {
            const BlockStart at = takeSlot(cursors.next[blockMaterials[i]]);
            float* co = triData + at.co;
            float* no = triData + at.no;
            float* uv = triData + at.uv;
            const char* triangle = loopTriangles + static_cast<std::uint64_t>(first + i) * kLoopTriangleStride;
            for (int j = 0; j < 3; ++j) {
                std::uint32_t c32;
                std::memcpy(&c32, triangle + 4 * j, sizeof c32);
                const std::uint64_t corner = c32;
                if (corner >= rows) return GatherStatus::NormalRowOutOfRange;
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
    }
    return GatherStatus::Ok;
}

template <HostLayout L>
GatherStatus gatherLayout(const HostMeshView& mesh, StridedInt32 materials, NormalRows normals, Cursors cursors,
                          float* triData) {
    const bool packed = normals.colStride == sizeof(float);
    if (mesh.hasUv != 0)
        return packed ? gatherKernel<L, true, true>(mesh, materials, normals, cursors, triData)
                      : gatherKernel<L, true, false>(mesh, materials, normals, cursors, triData);
    return packed ? gatherKernel<L, false, true>(mesh, materials, normals, cursors, triData)
                  : gatherKernel<L, false, false>(mesh, materials, normals, cursors, triData);
}

GatherStatus gatherChecked(HostLayout layout, const HostMeshView& mesh, StridedInt32 materials, StridedInt32 counts,
                           NormalRows normals, float* triData) {
    if (mesh.totTris > 0 && (!mesh.vertices || !mesh.loops || !mesh.loopTriangles || (mesh.hasUv != 0 && !mesh.uv)))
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
    const Cursors cursors{left.span(), next.span()};
    switch (layout) {
        case HostLayout::V293: return gatherLayout<HostLayout::V293>(mesh, materials, normals, cursors, triData);
        case HostLayout::V310: return gatherLayout<HostLayout::V310>(mesh, materials, normals, cursors, triData);
        case HostLayout::V350: return gatherLayout<HostLayout::V350>(mesh, materials, normals, cursors, triData);
    }
    return GatherStatus::Ok;
}

}  // namespace

GatherStatus gatherRaw(HostLayout layout, const HostMeshView& mesh, StridedInt32 materials, StridedInt32 counts,
                       NormalRows normals, float* triData) {
    const GatherStatus status = gatherChecked(layout, mesh, materials, counts, normals, triData);
    if (status == GatherStatus::Ok || status == GatherStatus::OutOfMemory) return status;
    return classify(materials, mesh.totTris, counts, mesh.totMaterials, status);
}

}  // namespace zelk
