#include "ku/aligned.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace ku {

void* alignedMalloc(size_t size, size_t alignment) {
  // Rounding near SIZE_MAX would wrap to a tiny block that callers then overrun.
  if (size > SIZE_MAX - (alignment - 1)) return nullptr;
  const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
  return std::aligned_alloc(alignment, rounded);
}

void alignedFree(void* block) { std::free(block); }

namespace detail {

void* allocateElements(size_t count, size_t elementSize) {
  if (count == 0) return nullptr;
  if (count > SIZE_MAX / elementSize) throw std::bad_alloc();
  void* block = alignedMalloc(count * elementSize, kArrayAlignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace detail
}  // namespace ku
