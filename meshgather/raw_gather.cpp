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

inline float loadFloat(const char* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One kernel for every host version: only the two element sizes differ, and as template
// arguments they become constant strides in the address arithmetic. UVs and the normals'
// column stride are fixed per call, so they are template arguments too: values go straight
// from the loads to the stores, with no branch and no stack copy per corner.
template <HostLayout L, bool HasUv, bool PackedNormals>
GatherStatus gatherKernel(const HostMeshView& mesh, StridedInt32 materials, NormalRows normals,
                          std::vector<BlockStart>& next, float* triData) {
    const auto rows = static_cast<std::uint64_t>(normals.rows);
    const std::int64_t colStride = PackedNormals ? std::int64_t{sizeof(float)} : normals.colStride;
    const auto* loopTriangles = reinterpret_cast<const char*>(mesh.loopTriangles);
    const auto* loops = reinterpret_cast<const char*>(mesh.loops);
    const auto* vertices = reinterpret_cast<const char*>(mesh.vertices);
    const auto* uvs = reinterpret_cast<const char*>(mesh.uv);
    for (std::int64_t t = 0; t < mesh.totTris; ++t) {
        const BlockStart at = takeSlot(next[static_cast<std::size_t>(materials[t])]);
        float* co = triData + at.co;
        float* no = triData + at.no;
        float* uv = triData + at.uv;
        const char* triangle = loopTriangles + static_cast<std::uint64_t>(t) * kLoopTriangleStride;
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
    return GatherStatus::Ok;
}

template <HostLayout L>
GatherStatus gatherLayout(const HostMeshView& mesh, StridedInt32 materials, NormalRows normals,
                          std::vector<BlockStart>& next, float* triData) {
    const bool packed = normals.colStride == sizeof(float);
    if (mesh.hasUv != 0)
        return packed ? gatherKernel<L, true, true>(mesh, materials, normals, next, triData)
                      : gatherKernel<L, true, false>(mesh, materials, normals, next, triData);
    return packed ? gatherKernel<L, false, true>(mesh, materials, normals, next, triData)
                  : gatherKernel<L, false, false>(mesh, materials, normals, next, triData);
}

}  // namespace

GatherStatus gatherRaw(HostLayout layout, const HostMeshView& mesh, StridedInt32 materials,
                       NormalRows normals, std::span<const std::int64_t> counts, float* triData) {
    std::vector<BlockStart> next = blockStarts(counts);
    switch (layout) {
        case HostLayout::V293: return gatherLayout<HostLayout::V293>(mesh, materials, normals, next, triData);
        case HostLayout::V310: return gatherLayout<HostLayout::V310>(mesh, materials, normals, next, triData);
        case HostLayout::V350: return gatherLayout<HostLayout::V350>(mesh, materials, normals, next, triData);
    }
    return GatherStatus::Ok;
}

}  // namespace zelk
