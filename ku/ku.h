// Front functions of the mesh utility library: vector-typed calls adapted to the kernels'
// dispatch entries (counts multiplied by the component count where needed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ku/simd/kernels.h"
#include "ku/types.h"

namespace ku {

// Sum of the block's 32-bit words; trailing 1 to 3 bytes do not count. Blocks of 1 GiB and
// more are summed in 1 GiB chunks, each within the kernels' array limit, so a huge block
// never gets a wrapped or negative word count (same sum, since addition is associative).
inline uint64_t checksum(const void* data, size_t bytes) {
  constexpr size_t kChunkWords = size_t(1) << 28;
  const auto* words = static_cast<const uint32_t*>(data);
  size_t count = bytes >> 2;
  uint64_t sum = 0;
  for (; count > kChunkWords; count -= kChunkWords, words += kChunkWords) {
    sum += simd::sumU32(words, static_cast<int32_t>(kChunkWords));
  }
  return sum + simd::sumU32(words, static_cast<int32_t>(count));
}

// --- near-equality, bounds, negate-x, scale, normalise, interpolation ---


// --- half and normalised-integer conversions ---


// --- matrix transforms, vertex normals and tangents ---

}  // namespace ku
