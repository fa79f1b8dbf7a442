// Aligned storage: the blocks behind every own array of the library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ku {

// Rounds `size` up to a multiple of `alignment` (a power of two) and obtains a block of that
// many bytes aligned to `alignment`. Returns null when the runtime cannot provide it or the
// rounded size does not fit in size_t. A size of 0 asks the runtime for 0 bytes; whatever it
// returns (null or a unique block) goes back through alignedFree.
void* alignedMalloc(size_t size, size_t alignment);

// Releases a block from alignedMalloc; null does nothing.
void alignedFree(void* block);

namespace detail {

// Alignment of every block the arrays own: enough for any kernel's vector accesses.
inline constexpr size_t kArrayAlignment = 64;

// Obtains a 64-byte aligned block for `count` elements of `elementSize` bytes, or null for a
// count of 0. Throws std::bad_alloc when the byte count overflows or the runtime has no block.
void* allocateElements(size_t count, size_t elementSize);

template <class T>
T* allocateArray(size_t count) {
  return static_cast<T*>(allocateElements(count, sizeof(T)));
}

// Capacity for growth that keeps appends amortised constant: at least `needed`, and twice the
// current size when that is more (the factor applies to the size, not to the capacity).
inline size_t grownCapacity(size_t needed, size_t size) {
  return size <= SIZE_MAX / 2 && 2 * size > needed ? 2 * size : needed;
}

}  // namespace detail
}  // namespace ku
