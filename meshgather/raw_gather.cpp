#include "meshgather/raw_gather.h"

namespace zelk {

MaterialCheck checkMaterials(StridedInt32 materials, std::int64_t tris, StridedInt32 counts,
                             std::int32_t materialCount, std::vector<std::int64_t>& trueCounts) {
    trueCounts.assign(static_cast<std::size_t>(materialCount), 0);
    for (std::int64_t t = 0; t < tris; ++t) {
        const std::int32_t mat = materials[t];
        if (mat < 0 || mat >= materialCount) return MaterialCheck::OutOfRange;
        ++trueCounts[static_cast<std::size_t>(mat)];
    }
    for (std::int32_t m = 0; m < materialCount; ++m) {
        if (counts[m] != trueCounts[static_cast<std::size_t>(m)]) return MaterialCheck::CountMismatch;
    }
    return MaterialCheck::Ok;
}

namespace {

// One kernel for every host version: only the two element sizes differ, and as template
// arguments they become constant strides in the address arithmetic.
template <HostLayout L>
GatherStatus gatherKernel(const HostMeshView& mesh, StridedInt32 materials, NormalRows normals,
                          std::vector<BlockStart>& next, float* triData) {
    const bool hasUv = mesh.hasUv != 0;
    for (std::int64_t t = 0; t < mesh.totTris; ++t) {
        const BlockStart at = takeSlot(next[static_cast<std::size_t>(materials[t])]);
        const std::uint64_t triangle = mesh.loopTriangles + static_cast<std::uint64_t>(t) * kLoopTriangleStride;
        for (int j = 0; j < 3; ++j) {
            const std::uint64_t corner = loadAt<std::uint32_t>(triangle, 4 * j);
            if (corner >= static_cast<std::uint64_t>(normals.rows)) return GatherStatus::NormalRowOutOfRange;
            const std::uint64_t vertex = loadAt<std::uint32_t>(mesh.loops, corner * kLoopStride);
            float co[3];
            std::memcpy(co, reinterpret_cast<const void*>(mesh.vertices + vertex * kVertexStride<L>), sizeof co);
            float n[3];
            normals.row(static_cast<std::int64_t>(corner), n);
            float uv[2];
            if (hasUv) std::memcpy(uv, reinterpret_cast<const void*>(mesh.uv + corner * kUvStride<L>), sizeof uv);
            storeCorner(triData, at, j, co, n, hasUv ? uv : nullptr);
        }
    }
    return GatherStatus::Ok;
}

}  // namespace

GatherStatus gatherRaw(HostLayout layout, const HostMeshView& mesh, StridedInt32 materials,
                       NormalRows normals, std::span<const std::int64_t> counts, float* triData) {
    std::vector<BlockStart> next = blockStarts(counts);
    switch (layout) {
        case HostLayout::V293: return gatherKernel<HostLayout::V293>(mesh, materials, normals, next, triData);
        case HostLayout::V310: return gatherKernel<HostLayout::V310>(mesh, materials, normals, next, triData);
        case HostLayout::V350: return gatherKernel<HostLayout::V350>(mesh, materials, normals, next, triData);
    }
    return GatherStatus::Ok;
}

}  // namespace zelk
