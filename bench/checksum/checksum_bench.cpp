// Checksum throughput against a plain -O2 loop, memcpy of the same bytes, and memchr over
// them (glibc's vectorised scan, a read-only bandwidth roofline). Prints a ratio table after
// the Google Benchmark output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "ku/aligned_array.h"
#include "ku/ku.h"
#include "scalar_sum_o2.h"

namespace {

// Block sizes in bytes (4 KiB, 1 MiB, 256 MiB). The span keeps the first two or all three, and
// main walks the same span, so the table rows match the registered runs.
const int64_t kAllSizes[] = {4 << 10, 1 << 20, 256 << 20};
// A smoke run leaves out the DRAM size.
const std::span<const int64_t> kSizes(kAllSizes, zelkbench::smokeRun() ? 2 : 3);

// Filled with non-zero words, so memchr for zero has to scan the whole block.
const ku::AlignedArray<uint32_t>& block(size_t bytes) {
  // One block per size, built on its first request and kept for the process. Every benchmark of a
  // size reads the same words, and the fill with its page faults happens before any timing. Map
  // nodes do not move, so the returned reference stays valid as other sizes are added.
  static std::map<size_t, ku::AlignedArray<uint32_t>> blocks;
  auto& b = blocks[bytes];
  if (b.size() == 0) {
    // The size is in 32-bit words: a 1 MiB block holds 262144.
    b.resizeDiscard(bytes / 4);
    uint32_t* w = b.mutableData();
    // OR-ing in 0x01010101 sets the low bit of every byte, so no byte is zero and memchr never
    // stops early.
    for (size_t i = 0; i < b.size(); ++i) w[i] = uint32_t(i * 2654435761u) | 0x01010101u;
  }
  return b;
}

// Bytes per iteration equal the size argument, for example 1048576 for the 1 MiB block.
void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Checksum(benchmark::State& state) {
  const auto& b = block(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ku::checksum(b.data(), size_t(state.range(0))));
  setBytes(state);
}

void BM_ScalarO2(benchmark::State& state) {
  const auto& b = block(size_t(state.range(0)));
  // The peer takes a word count where the checksum takes bytes; both cover the whole block.
  for (auto _ : state) benchmark::DoNotOptimize(scalarSumO2(b.data(), b.size()));
  setBytes(state);
}

void BM_Memcpy(benchmark::State& state) {
  const auto& b = block(size_t(state.range(0)));
  ku::AlignedArray<uint32_t> to;
  to.resizeDiscard(b.size());
  std::memset(to.mutableData(), 0, size_t(state.range(0)));  // fault the pages in first
  for (auto _ : state) {
    std::memcpy(to.mutableData(), b.data(), size_t(state.range(0)));
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

void BM_Memchr(benchmark::State& state) {
  const auto& b = block(size_t(state.range(0)));
  // Searching for zero returns null only after reading every byte.
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(b.data(), 0, size_t(state.range(0))));
  setBytes(state);
}

// Each size becomes one argument, giving names such as BM_Checksum/4096, which main's rate lookup
// rebuilds.
void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t s : kSizes) b->Arg(s);
}

BENCHMARK(BM_Checksum)->Apply(sizes);
BENCHMARK(BM_ScalarO2)->Apply(sizes);
BENCHMARK(BM_Memcpy)->Apply(sizes);
BENCHMARK(BM_Memchr)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zelkbench::RateCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  auto rate = [&](const char* name, int64_t size) {
    return collector.rate(std::string(name) + "/" + std::to_string(size)) / 1e9;
  };
  std::printf("\n%-10s %10s %10s %10s %10s %12s %12s %12s\n", "block", "checksum", "scalar-O2",
              "memcpy", "memchr", "vs scalar", "vs memcpy", "vs memchr");
  for (int64_t s : kSizes) {
    const double c = rate("BM_Checksum", s), sc = rate("BM_ScalarO2", s), mc = rate("BM_Memcpy", s),
                 mr = rate("BM_Memchr", s);
    // A size whose checksum did not run (under a filter, say) is skipped; a missing peer prints a
    // ratio of 0.
    if (c == 0) continue;
    // Ratios divide rates, so above 1 means the checksum is faster. 4096 prints as "4 KiB" and 1
    // << 20 as "1 MiB".
    std::printf("%-10s %8.1f G %8.1f G %8.1f G %8.1f G %11.2fx %11.2fx %11.2fx\n",
                s >= (1 << 20) ? (std::to_string(s >> 20) + " MiB").c_str()
                               : (std::to_string(s >> 10) + " KiB").c_str(),
                c, sc, mc, mr, sc > 0 ? c / sc : 0, mc > 0 ? c / mc : 0, mr > 0 ? c / mr : 0);
  }
  benchmark::Shutdown();
  return 0;
}
