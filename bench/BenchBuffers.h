#pragma once
// Output buffers for the write benchmarks: a stream buffer over fixed storage, and that storage
// kept across runs with its pages faulted in, so the timing sees neither growth nor page faults;
// and the two timings most write benchmarks make with them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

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

// The bytes `object.serialize` writes.
template <class Object>
std::string wireBytes(Object&& object) {
  std::ostringstream out;
  object.serialize(out);
  return out.str();
}

// Times `write(std::ostream&)`, which writes `size` bytes, into the kept output buffer.
template <class Write>
void timeWrite(benchmark::State& state, size_t size, Write&& write) {
  char* to = outputBuffer(size);
  for (auto _ : state) {
    FixedBuf buf(to, size);
    std::ostream out(&buf);
    write(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// The peer of writing and reading: `bytes` copied once.
inline void timeMemcpy(benchmark::State& state, const std::string& bytes) {
  char* to = outputBuffer(bytes.size());
  for (auto _ : state) {
    std::memcpy(to, bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace zelkbench
