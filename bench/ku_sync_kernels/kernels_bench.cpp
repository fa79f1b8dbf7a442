// The scene-sync kernels (dispatched: the best implementation this processor runs) beside the
// plain loops and memcpy, at an L1-sized, an L2-sized and a DRAM-sized array. Prints, per
// kernel and size, the speed-up over the plain loop and the bandwidth reached as a share of
// memcpy's (bytes read plus bytes written, for both).
#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ku/ku.h"
#include "plain_loops.h"

namespace {

// Three arrays of `bytes` each: a and b are read-only and equal (near-equality then makes a
// full pass), d takes results and the in-place kernels.
struct Arrays {
  size_t bytes;
  float* a;
  float* b;
  float* d;
  int32_t floats() const { return int32_t(bytes / 4); }
  int32_t vec3() const { return int32_t(bytes / 12); }
  int32_t vec4() const { return int32_t(bytes / 16); }
  ku::float3* a3() const { return reinterpret_cast<ku::float3*>(a); }
  ku::float3* b3() const { return reinterpret_cast<ku::float3*>(b); }
  ku::float3* d3() const { return reinterpret_cast<ku::float3*>(d); }
  ku::float4* a4() const { return reinterpret_cast<ku::float4*>(a); }
  ku::float4* b4() const { return reinterpret_cast<ku::float4*>(b); }
  ku::float4* d4() const { return reinterpret_cast<ku::float4*>(d); }
};

Arrays& arraysOf(size_t bytes) {
  // Freed at exit, so the leak check of a sanitized run finds nothing left.
  static struct All : std::map<size_t, Arrays> {
    ~All() {
      for (auto& [bytes, r] : *this) std::free(r.a), std::free(r.b), std::free(r.d);
    }
  } all;
  auto it = all.find(bytes);
  if (it != all.end()) return it->second;
  Arrays r{bytes, static_cast<float*>(std::aligned_alloc(64, bytes)),
           static_cast<float*>(std::aligned_alloc(64, bytes)),
           static_cast<float*>(std::aligned_alloc(64, bytes))};
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> dist(0.5f, 1.5f);
  for (int32_t i = 0; i < r.floats(); ++i) r.a[i] = dist(rng);
  std::memcpy(r.b, r.a, bytes);
  std::memcpy(r.d, r.a, bytes);
  return all.emplace(bytes, r).first->second;
}

volatile float g_factor = 1.0f;  // the in-place scale keeps values stable across iterations

struct Case {
  const char* name;
  int arraysMoved;  // arrays read plus arrays written
  bool readOnly;    // compared with the read stream rather than with memcpy
  std::function<void(Arrays&)> kernel, plainLoop;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"nearEqual", 2, true,
       [](Arrays& r) {
         benchmark::DoNotOptimize(ku::nearEqual(r.a4(), r.b4(), r.vec4(), 0.0001f));
       },
       [](Arrays& r) {
         benchmark::DoNotOptimize(plain::nearEqual(r.a, r.b, r.floats(), 0.0001f));
       }},
      {"minMax float3", 1, true,
       [](Arrays& r) {
         ku::float3 lo, hi;
         ku::minMax(r.a3(), r.vec3(), lo, hi);
         benchmark::DoNotOptimize(lo);
         benchmark::DoNotOptimize(hi);
       },
       [](Arrays& r) {
         ku::float3 lo, hi;
         plain::minMax(r.a3(), r.vec3(), lo, hi);
         benchmark::DoNotOptimize(lo);
         benchmark::DoNotOptimize(hi);
       }},
      {"invertX float3", 2, false, [](Arrays& r) { ku::invertX(r.d3(), r.vec3()); },
       [](Arrays& r) { plain::invertX(r.d3(), r.vec3()); }},
      {"invertX float4", 2, false, [](Arrays& r) { ku::invertX(r.d4(), r.vec4()); },
       [](Arrays& r) { plain::invertX(r.d4(), r.vec4()); }},
      {"scale float3", 2, false, [](Arrays& r) { ku::scale(r.d3(), g_factor, r.vec3()); },
       [](Arrays& r) { plain::scale(r.d, g_factor, r.vec3() * 3); }},
      {"lerp float3", 3, false, [](Arrays& r) { ku::lerp(r.d3(), r.a3(), r.b3(), r.vec3(), 0.3f); },
       [](Arrays& r) { plain::lerp(r.d, r.a, r.b, r.vec3() * 3, 0.3f); }},
      {"normalize float3", 2, false, [](Arrays& r) { ku::simd::normalize(r.d3(), r.vec3()); },
       [](Arrays& r) { plain::normalize(r.d3(), r.vec3()); }},
      {"lerpNormalize float3", 3, false,
       [](Arrays& r) { ku::lerpNormalize(r.d3(), r.a3(), r.b3(), r.vec3(), 0.3f); },
       [](Arrays& r) { plain::lerpNormalize(r.d3(), r.a3(), r.b3(), r.vec3(), 0.3f); }},
      {"lerpNormalize float4", 3, false,
       [](Arrays& r) { ku::lerpNormalize(r.d4(), r.a4(), r.b4(), r.vec4(), 0.3f); },
       [](Arrays& r) { plain::lerpNormalize(r.d4(), r.a4(), r.b4(), r.vec4(), 0.3f); }},
  };
  return all;
}

struct Size {
  const char* label;
  size_t bytes;
};
const Size kAllSizes[] = {{"4KiB", 4096}, {"1MiB", 1 << 20}, {"256MiB", size_t(256) << 20}};
// A smoke run leaves out the DRAM size.
const std::span<const Size> kSizes(kAllSizes, zelkbench::smokeRun() ? 2 : 3);

// Seconds per iteration of every finished benchmark, by name.
using Collector = zelkbench::RecordingReporter;

void configure(benchmark::internal::Benchmark* b, const Size& size) {
  b->UseRealTime()->Unit(benchmark::kMicrosecond);
  if (size.bytes > (size_t(64) << 20)) b->Iterations(3);  // DRAM runs stay short
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const Size& size : kSizes) {
    const std::string sz = size.label;
    configure(benchmark::RegisterBenchmark(("memcpy/" + sz).c_str(),
                                           [size](benchmark::State& st) {
                                             Arrays& r = arraysOf(size.bytes);
                                             for (auto _ : st) {
                                               std::memcpy(r.d, r.a, size.bytes);
                                               benchmark::ClobberMemory();
                                             }
                                           }),
              size);
    // The read-only peer: the word-sum checksum streams the array once, bandwidth-bound.
    configure(
        benchmark::RegisterBenchmark(("read/" + sz).c_str(),
                                     [size](benchmark::State& st) {
                                       Arrays& r = arraysOf(size.bytes);
                                       for (auto _ : st)
                                         benchmark::DoNotOptimize(ku::checksum(r.a, size.bytes));
                                     }),
        size);
    for (const Case& c : cases()) {
      for (bool kernel : {true, false}) {
        const std::string name = std::string(c.name) + "/" + sz + (kernel ? "/ku" : "/plain");
        configure(benchmark::RegisterBenchmark(name.c_str(),
                                               [&c, size, kernel](benchmark::State& st) {
                                                 Arrays& r = arraysOf(size.bytes);
                                                 for (auto _ : st) {
                                                   (kernel ? c.kernel : c.plainLoop)(r);
                                                   benchmark::ClobberMemory();
                                                 }
                                               }),
                  size);
      }
    }
  }
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  // Bandwidth counts bytes read plus bytes written; the peer of a read-only kernel is the
  // read stream, of the others memcpy (which also reads and writes).
  std::printf("\n%-22s %-7s %9s %9s %9s %12s %10s\n", "kernel", "size", "ku GB/s", "plain",
              "ku/plain", "peer GB/s", "ku/peer");
  for (const Size& size : kSizes) {
    const std::string sz = size.label;
    auto copy = collector.seconds.find("memcpy/" + sz);
    auto read = collector.seconds.find("read/" + sz);
    if (copy == collector.seconds.end() || read == collector.seconds.end()) continue;
    const double copyRate = 2.0 * double(size.bytes) / copy->second / 1e9;
    const double readRate = double(size.bytes) / read->second / 1e9;
    for (const Case& c : cases()) {
      auto k = collector.seconds.find(std::string(c.name) + "/" + sz + "/ku");
      auto p = collector.seconds.find(std::string(c.name) + "/" + sz + "/plain");
      if (k == collector.seconds.end() || p == collector.seconds.end()) continue;
      const double moved = double(c.arraysMoved) * double(size.bytes);
      const double kuRate = moved / k->second / 1e9;
      const double peerRate = c.readOnly ? readRate : copyRate;
      std::printf("%-22s %-7s %9.1f %9.1f %8.2fx %6s %5.1f %9.2fx\n", c.name, sz.c_str(), kuRate,
                  moved / p->second / 1e9, p->second / k->second, c.readOnly ? "read" : "memcpy",
                  peerRate, kuRate / peerRate);
    }
  }
  return 0;
}
