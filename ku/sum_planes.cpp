/*
 * Allocates aligned, zero-filled float blocks for the plane sums and frees them, checking the size
 * before allocating.
 */
#include "ku/sum_planes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ku::detail {

float* allocateSumPlanes(size_t planes, size_t planeLength, size_t alignment) {
  // A zero plane length throws, and so does any planes * planeLength * 4 that would pass SIZE_MAX.
  if (planeLength == 0 || planes > SIZE_MAX / sizeof(float) / planeLength) throw std::bad_alloc();
  const size_t bytes = planes * planeLength * sizeof(float);  // a multiple of the alignment
  void* block = std::aligned_alloc(alignment, bytes);
  if (!block) throw std::bad_alloc();
  // All-zero bytes make every float +0.0.
  std::memset(block, 0, bytes);
  return static_cast<float*>(block);
}

void releaseSumPlanes(float* block) noexcept { std::free(block); }

}  // namespace ku::detail
