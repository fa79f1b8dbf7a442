/*
 * Turns byte ranges into madvise requests on whole pages. adviseHugePages merges nearby ranges
 * into runs and asks for 2 MiB pages in each run, and populatePages asks for the small pages of
 * one range to be mapped for writing. Each run is rounded inward to page boundaries, so no advice
 * reaches bytes outside the ranges, and each request compiles to nothing where the headers lack
 * that advice.
 */
#include "platform/FreshPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;

std::uintptr_t pageSize() {
  static const auto size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Calls madvise with `advice` on the whole `unit`-sized pages inside [begin, end), if any.
void adviseWholePages(std::uintptr_t begin, std::uintptr_t end, std::uintptr_t unit, int advice) {
  // Rounds begin up and end down to multiples of unit, which must be a power of two: with unit 2
  // MiB, [0x1FF000, 0x600000) gives [0x200000, 0x600000), two huge pages; a range inside a single
  // page gives last <= first and no call.
  const std::uintptr_t first = (begin + unit - 1) & ~(unit - 1);
  const std::uintptr_t last = end & ~(unit - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

void adviseHugePages(std::vector<ByteRange> ranges) {
#ifdef MADV_HUGEPAGE
  std::erase_if(ranges, [](const ByteRange& r) { return r.data == nullptr || r.size == 0; });
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.data < b.data; });
  std::uintptr_t begin = 0, end = 0;
  for (const ByteRange& range : ranges) {
    const auto first = reinterpret_cast<std::uintptr_t>(range.data);
    // Ranges are sorted by address, so one that starts less than a small page past the current
    // run's end joins the run; the max keeps a range nested in an earlier one from shrinking it.
    if (end != 0 && first < end + pageSize()) {
      end = std::max(end, first + range.size);
      continue;
    }
    if (end != 0) adviseWholePages(begin, end, kHugePage, MADV_HUGEPAGE);
    begin = first;
    end = first + range.size;
  }
  if (end != 0) adviseWholePages(begin, end, kHugePage, MADV_HUGEPAGE);
#else
  (void)ranges;
#endif
}

void populatePages(ByteRange range) {
#ifdef MADV_POPULATE_WRITE
  if (range.data == nullptr) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(range.data);
  adviseWholePages(begin, begin + range.size, pageSize(), MADV_POPULATE_WRITE);
#else
  (void)range;
#endif
}

}  // namespace platform
