// The array and stream hot paths beside their standard peers, measured in the same run:
// appending one element at a time (std::vector), the first write to a borrowing copy (memcpy
// of the same bytes) and measuring a message with the counting stream (std::ostringstream).
// Rates are elements or bytes per second; the ratio table follows the benchmark output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "ku/aligned_array.h"
#include "ku/counter_stream.h"

namespace {

constexpr int64_t kElements = 1 << 20;

void BM_AlignedArrayAppend(benchmark::State& state) {
  for (auto _ : state) {
    ku::AlignedArray<int32_t> a;
    for (int32_t i = 0; i < kElements; ++i) a.append(&i, 1);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_StdVectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < kElements; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}

// 4 MiB of floats: copy (a borrow), then the first write gives the copy its own block.
void BM_CopyOnFirstWrite(benchmark::State& state) {
  ku::AlignedArray<float> source;
  source.resizeDiscard(kElements);
  std::memset(source.mutableData(), 1, kElements * sizeof(float));
  for (auto _ : state) {
    ku::AlignedArray<float> copy(source);
    copy.mutableData()[0] = 2.0f;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * kElements * int64_t(sizeof(float)));
}

void BM_MallocMemcpy(benchmark::State& state) {
  std::vector<float> source(kElements, 1.0f);
  for (auto _ : state) {
    auto* copy = static_cast<float*>(ku::alignedMalloc(kElements * sizeof(float), 64));
    std::memcpy(copy, source.data(), kElements * sizeof(float));
    copy[0] = 2.0f;
    benchmark::DoNotOptimize(copy);
    ku::alignedFree(copy);
  }
  state.SetBytesProcessed(state.iterations() * kElements * int64_t(sizeof(float)));
}

// A message of 1000 fields of 12 bytes and 1000 arrays of 300 bytes, written as a
// serialiser does, measured with the counting stream or into a string stream.
template <class Stream>
void writeMessage(Stream& out) {
  static const std::vector<char> field(12, 'f'), array(300, 'a');
  for (int i = 0; i < 1000; ++i) {
    out.write(field.data(), std::streamsize(field.size()));
    out.write(array.data(), std::streamsize(array.size()));
  }
  out.flush();
}
constexpr int64_t kMessageBytes = 1000 * (12 + 300);

void BM_CounterStream(benchmark::State& state) {
  for (auto _ : state) {
    ku::CounterStream out;
    writeMessage(out);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetBytesProcessed(state.iterations() * kMessageBytes);
}

void BM_OStringStream(benchmark::State& state) {
  for (auto _ : state) {
    std::ostringstream out;
    writeMessage(out);
    benchmark::DoNotOptimize(out.tellp());
  }
  state.SetBytesProcessed(state.iterations() * kMessageBytes);
}

BENCHMARK(BM_AlignedArrayAppend);
BENCHMARK(BM_StdVectorPushBack);
BENCHMARK(BM_CopyOnFirstWrite);
BENCHMARK(BM_MallocMemcpy);
BENCHMARK(BM_CounterStream);
BENCHMARK(BM_OStringStream);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zelkbench::RateCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const char* pairs[][3] = {
      {"BM_AlignedArrayAppend", "BM_StdVectorPushBack", "append one element (M elements/s)"},
      {"BM_CopyOnFirstWrite", "BM_MallocMemcpy", "copy + first write, 4 MiB (GB/s)"},
      {"BM_CounterStream", "BM_OStringStream", "measure a 312 KB message (GB/s)"},
  };
  std::printf("\n%-36s %10s %10s %8s\n", "operation", "ku", "peer", "ratio");
  for (const auto& p : pairs) {
    const double ours = collector.rate(p[0]), peer = collector.rate(p[1]);
    const double unit = std::strstr(p[2], "M elements") ? 1e6 : 1e9;
    std::printf("%-36s %10.2f %10.2f %7.2fx\n", p[2], ours / unit, peer / unit,
                peer > 0 ? ours / peer : 0);
  }
  benchmark::Shutdown();
  return 0;
}
