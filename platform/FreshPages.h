#pragma once
// Memory about to be written for the first time: the layer a Windows backend (large pages,
// PrefetchVirtualMemory) would replace.
//
// Fresh memory arrives as pages the system maps on first touch, one fault per 4 KiB page,
// which costs a large array far more than writing it. These requests ask the system to back
// such memory by huge pages and to map it ahead of the writes. Neither changes a byte anywhere.
// Both are best effort: a system that refuses leaves the pages to be mapped as usual on first
// touch.
#include <cstddef>
#include <vector>

namespace platform {

// Bytes of this process's own memory.
struct ByteRange {
  std::byte* data = nullptr;
  std::size_t size = 0;
};

// Asks for huge pages wherever a whole 2 MiB page lies inside `ranges`, ranges less than a
// page apart counting as one (as the allocator places consecutive blocks). To be asked before
// the ranges are first written: a 2 MiB page some of whose small pages are already mapped
// stays in small pages.
void adviseHugePages(std::vector<ByteRange> ranges);

// Maps the whole pages inside `range` now, in one request, as writing them would.
void populatePages(ByteRange range);

}  // namespace platform
