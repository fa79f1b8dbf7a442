// Front functions of the mesh utility library: vector-typed calls adapted to the kernels'
// dispatch entries (counts multiplied by the component count where needed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ku/simd/kernels.h"
#include "ku/types.h"

namespace ku {

// Sum of the block's 32-bit words; trailing 1 to 3 bytes do not count. Block < 2 GiB.
inline uint64_t checksum(const void* data, size_t bytes) {
  return simd::sumU32(static_cast<const uint32_t*>(data), static_cast<int32_t>(bytes >> 2));
}

// --- near-equality, bounds, negate-x, scale, normalise, interpolation ---


// --- half and normalised-integer conversions ---


// --- matrix transforms, vertex normals and tangents ---

}  // namespace ku
