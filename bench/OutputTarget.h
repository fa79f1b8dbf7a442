#pragma once
// Where the serialising benchmarks write: one process-wide buffer, its pages touched before
// timing, and a stream buffer over it sized for the whole message, as a request body is once
// its length is known. Writing and its memcpy peer then pay the same memory.
#include <cstddef>
#include <cstring>
#include <streambuf>

#include "ku/aligned_array.h"

namespace zelkbench {

class FixedBuf : public std::streambuf {
 public:
  FixedBuf(char* begin, size_t size) { setp(begin, begin + size); }
};

// At least `bytes` writable bytes, the same block on every call that fits in it.
inline char* outputTarget(size_t bytes) {
  static ku::AlignedArray<char> buffer;
  if (buffer.size() < bytes) {
    buffer.resizeDiscard(bytes);
    std::memset(buffer.mutableData(), 0, bytes);  // pages faulted in before timing
  }
  return buffer.mutableData();
}

}  // namespace zelkbench
