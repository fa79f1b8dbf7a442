/*
 * Turns per-material triangle counts into block start offsets by a running sum.
 */
#include "meshgather/tri_layout.h"

namespace zelk {

void blockStarts(std::span<const std::int64_t> counts, std::span<BlockStart> starts) {
  std::int64_t total = 0;
  for (std::size_t m = 0; m < counts.size(); ++m) {
    const std::int64_t n = counts[m];
    // Counts 2, 1 give starts {0, 18, 36}, then {48, 57, 66}.
    starts[m] = {total, total + 9 * n, total + 18 * n};
    total += kTriSize * n;
  }
}

}  // namespace zelk
