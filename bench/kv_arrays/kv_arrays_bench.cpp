// Typed arrays on the wire: writing a 100 MB array beside memcpy of its bytes, and reading it
// back from a memory stream (a view: constant time) and from a string stream (one copy).
// Prints each time as a ratio to memcpy's after the Google Benchmark output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "bench/BenchBuffers.h"
#include "bench/BenchRatio.h"
#include "ku/aligned_array.h"
#include "ku/counter_stream.h"
#include "ku/memory_stream.h"
#include "ku/types.h"
#include "kv/wire/Arrays.h"

namespace {

// 100 MB; 1 MB in a smoke run.
const size_t kBytes = zelkbench::smokeOr<size_t>(100u << 20, 1u << 20);
const size_t kCount = kBytes / sizeof(ku::float3);

const ku::AlignedArray<ku::float3>& points() {
  static ku::AlignedArray<ku::float3> array = [] {
    ku::AlignedArray<ku::float3> a;
    a.resizeDiscard(kCount);
    ku::float3* p = a.mutableData();
    for (size_t i = 0; i < kCount; ++i) p[i] = {float(i), 0.5f * float(i), -float(i)};
    return a;
  }();
  return array;
}

// The array as it travels: count and elements.
const std::string& wire() {
  static const std::string bytes = [] {
    std::ostringstream out;
    kv::writeArray(out, points());
    return out.str();
  }();
  return bytes;
}

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_WriteArray(benchmark::State& state) {
  const auto& array = points();
  char* to = zelkbench::outputBuffer(kBytes + 64);
  for (auto _ : state) {
    zelkbench::FixedBuf buf(to, kBytes + 64);
    std::ostream out(&buf);
    kv::writeArray(out, array);
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

void BM_Memcpy(benchmark::State& state) {
  const auto& array = points();
  char* to = zelkbench::outputBuffer(kBytes + 64);
  for (auto _ : state) {
    std::memcpy(to, array.data(), kBytes);
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

// The client's counting pass over the same array.
void BM_CountArray(benchmark::State& state) {
  const auto& array = points();
  for (auto _ : state) {
    ku::CounterStream out;
    kv::writeArray(out, array);
    out.flush();
    benchmark::DoNotOptimize(out.size());
  }
  setBytes(state);
}

void BM_ReadArrayMemoryStream(benchmark::State& state) {
  const std::string& bytes = wire();
  ku::AlignedArray<ku::float3> array;
  for (auto _ : state) {
    ku::MemoryStream in(bytes.data(), bytes.size());
    kv::readArray(in, array);
    benchmark::DoNotOptimize(array.data());
  }
  if (!array.isBorrowed()) state.SkipWithError("not a view");
  setBytes(state);
}

void BM_ReadArrayStringStream(benchmark::State& state) {
  std::istringstream in(wire());
  ku::AlignedArray<ku::float3> array;
  kv::readArray(in, array);  // own storage, faulted in before timing and reused
  for (auto _ : state) {
    in.clear();
    in.seekg(0);
    kv::readArray(in, array);
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

// One time unit for all: the ratios compare the reported times.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_WriteArray)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CountArray)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ReadArrayMemoryStream)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadArrayStringStream)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  // Below 1: faster than memcpy of the same bytes; the write's goal is 1.25 (0.8 of memcpy's
  // speed) or less.
  return zelkbench::runWithRatios(argc, argv,
                                  {{"BM_WriteArray", "BM_Memcpy"},
                                   {"BM_CountArray", "BM_Memcpy"},
                                   {"BM_ReadArrayMemoryStream", "BM_Memcpy"},
                                   {"BM_ReadArrayStringStream", "BM_Memcpy"}});
}
