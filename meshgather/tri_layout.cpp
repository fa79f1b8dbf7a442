#include "meshgather/tri_layout.h"

namespace zelk {

std::vector<BlockStart> blockStarts(std::span<const std::int64_t> counts) {
    std::vector<BlockStart> starts(counts.size());
    std::int64_t total = 0;
    for (std::size_t m = 0; m < counts.size(); ++m) {
        const std::int64_t n = counts[m];
        starts[m] = {total, total + 9 * n, total + 18 * n};
        total += kTriSize * n;
    }
    return starts;
}

}  // namespace zelk
