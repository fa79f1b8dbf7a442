// Temporary accumulation blocks of the vertex-generation kernels. Baseline code, so kernel
// sources of every instruction set can call it (and throw through it) without carrying their
// own copies of the runtime's inline functions.
#pragma once

#include <cstddef>

namespace ku::detail {

// `planes` planes of `planeLength` floats, every float +0.0, each plane starting on an
// `alignment` boundary (planeLength is a multiple of alignment / 4). Sizes are 64-bit. Throws
// std::bad_alloc when the block cannot be allocated or its size does not fit. Release with
// releaseSumPlanes.
float* allocateSumPlanes(size_t planes, size_t planeLength, size_t alignment);

void releaseSumPlanes(float* block) noexcept;

}  // namespace ku::detail
