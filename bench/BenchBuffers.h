#pragma once
// Output buffers for the write benchmarks: a stream buffer over fixed storage, and that storage
// kept across runs with its pages faulted in, so the timing sees neither growth nor page faults.
#include <cstddef>
#include <cstring>
#include <streambuf>

#include "ku/aligned_array.h"

namespace zelkbench {

// An output buffer sized for the whole message, as a body is once its length is known.
class FixedBuf : public std::streambuf {
public:
  FixedBuf(char* begin, size_t size) { setp(begin, begin + size); }
};

// At least `bytes` of zeroed, aligned storage, shared by every call; it only grows.
inline char* outputBuffer(size_t bytes) {
  static ku::AlignedArray<char> buffer;
  if (buffer.size() < bytes) {
    buffer.resizeDiscard(bytes);
    std::memset(buffer.mutableData(), 0, bytes);  // pages faulted in before timing
  }
  return buffer.mutableData();
}

}  // namespace zelkbench
