// Entities on the wire and in deltas: writing 100 000 transforms and reading them back from a
// memory stream, beside memcpy of their bytes; lerp of a million-point set beside ku::lerp
// over the same arrays. Prints each time as a ratio to its peer's after the Google Benchmark
// output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchBuffers.h"
#include "bench/BenchRatio.h"
#include "ku/aligned_array.h"
#include "ku/ku.h"
#include "ku/memory_stream.h"
#include "kv/entity/Points.h"
#include "kv/entity/Transform.h"

namespace {

constexpr size_t kTransforms = 100000;
constexpr size_t kPoints = 1000000;

// Placed transforms with a path each, as a scene of nodes sends them.
const std::vector<std::shared_ptr<kv::Transform>>& transforms() {
  static const auto list = [] {
    std::vector<std::shared_ptr<kv::Transform>> l;
    for (size_t i = 0; i < kTransforms; ++i) {
      auto t = kv::Transform::create();
      t->id = int32_t(i);
      t->path = "/scene/node" + std::to_string(i);
      t->position = {float(i), 1, 2};
      t->rotation = {0, 0, 0, 1};
      t->scale = {1, 1, 1};
      t->setupDataFlags();
      l.push_back(t);
    }
    return l;
  }();
  return list;
}

const std::string& wire() {
  static const std::string bytes = [] {
    std::ostringstream out;
    for (const auto& t : transforms()) t->serialize(out);
    return out.str();
  }();
  return bytes;
}

void BM_WriteTransforms(benchmark::State& state) {
  const auto& list = transforms();
  char* to = zelkbench::outputBuffer(wire().size());
  for (auto _ : state) {
    zelkbench::FixedBuf buf(to, wire().size());
    std::ostream out(&buf);
    for (const auto& t : list) t->serialize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire().size()));
}

void BM_ReadTransforms(benchmark::State& state) {
  const std::string& bytes = wire();
  std::vector<std::shared_ptr<kv::Entity>> read;
  read.reserve(kTransforms);
  // One untimed pass fills the pool: steady state reuses pooled transforms.
  ku::MemoryStream warm(bytes.data(), bytes.size());
  for (size_t i = 0; i < kTransforms; ++i) read.push_back(kv::Entity::create(warm));
  read.clear();
  for (auto _ : state) {
    ku::MemoryStream in(bytes.data(), bytes.size());
    for (size_t i = 0; i < kTransforms; ++i) read.push_back(kv::Entity::create(in));
    benchmark::DoNotOptimize(read.data());
    state.PauseTiming();
    read.clear();  // back to the pool, as a finished scene's entities go
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_MemcpyTransforms(benchmark::State& state) {
  const std::string& bytes = wire();
  char* to = zelkbench::outputBuffer(bytes.size());
  for (auto _ : state) {
    std::memcpy(to, bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

template <class T, class Make>
void fill(ku::AlignedArray<T>& a, Make&& make) {
  a.resizeDiscard(kPoints);
  T* p = a.mutableData();
  for (size_t i = 0; i < kPoints; ++i) p[i] = make(float(i));
}

// Two states of one point set: positions and three vector arrays move, ids stay.
struct PointStates {
  std::shared_ptr<kv::Points> e1 = kv::Points::create(), e2 = kv::Points::create(),
                              out = kv::Points::create();
  PointStates() {
    for (auto* p : {e1.get(), e2.get()}) {
      const float s = p == e1.get() ? 1.0f : 2.0f;
      fill(p->points, [s](float i) { return ku::float3{i * s, 1, 2}; });
      fill(p->pointsFloat3A, [s](float i) { return ku::float3{s, i, 0}; });
      fill(p->pointsFloat4, [s](float i) { return ku::float4{s, 0, i, 1}; });
      fill(p->pointsFloat3B, [s](float i) { return ku::float3{0, s, i}; });
      fill(p->ids, [](float i) { return int32_t(i); });
    }
    out->lerp(*e1, *e2, 0.5f);  // storage in place before timing
  }
};

PointStates& states() {
  static PointStates s;
  return s;
}

void BM_LerpPoints(benchmark::State& state) {
  PointStates& s = states();
  for (auto _ : state) {
    s.out->lerp(*s.e1, *s.e2, 0.25f);
    benchmark::ClobberMemory();
  }
}

// The peer: the kernel over the same four float arrays, into the same storage.
void BM_KernelLerp(benchmark::State& state) {
  PointStates& s = states();
  const int32_t n = int32_t(kPoints);
  for (auto _ : state) {
    ku::lerp(s.out->points.mutableData(), s.e1->points.data(), s.e2->points.data(), n, 0.25f);
    ku::lerp(s.out->pointsFloat3A.mutableData(), s.e1->pointsFloat3A.data(),
             s.e2->pointsFloat3A.data(), n, 0.25f);
    ku::lerp(s.out->pointsFloat4.mutableData(), s.e1->pointsFloat4.data(),
             s.e2->pointsFloat4.data(), n, 0.25f);
    ku::lerp(s.out->pointsFloat3B.mutableData(), s.e1->pointsFloat3B.data(),
             s.e2->pointsFloat3B.data(), n, 0.25f);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_WriteTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LerpPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelLerp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zelkbench::runWithRatios(argc, argv,
                                  {{"BM_WriteTransforms", "BM_MemcpyTransforms"},
                                   {"BM_ReadTransforms", "BM_MemcpyTransforms"},
                                   {"BM_LerpPoints", "BM_KernelLerp"}});
}
