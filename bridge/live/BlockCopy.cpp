#include "bridge/live/BlockCopy.h"

#include <cstring>
#include <stdexcept>

#include "bridge/base/ParallelRange.h"

namespace {

// Below this a copy is over before workers would have started.
constexpr std::size_t kParallelCopyBytes = std::size_t{1} << 20;
// Chunks stay large enough that each worker streams whole pages.
constexpr std::size_t kCopyGrain = std::size_t{256} << 10;

[[noreturn]] void tooSmall() { throw std::length_error("transfer block too small"); }

}  // namespace

ByteWriter blockWriter(std::uint8_t*& cursor, const std::uint8_t* end) {
  return [&cursor, end](const void* data, std::size_t length) {
    if (length > static_cast<std::size_t>(end - cursor)) tooSmall();
    if (length != 0) std::memcpy(cursor, data, length);
    cursor += length;
  };
}

void copyIntoBlock(std::uint8_t* destination, std::uint64_t capacity, const void* source,
                   std::size_t bytes) {
  if (bytes > capacity) tooSmall();
  const auto* from = static_cast<const std::uint8_t*>(source);
  forEachRange(
      bytes, kParallelCopyBytes,
      [&](std::size_t first, std::size_t last) {
        if (last > first) std::memcpy(destination + first, from + first, last - first);
      },
      kCopyGrain);
}
