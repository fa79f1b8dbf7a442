// Scene preparation costs that grow with the scene.
// - World-space transforms of 10 million vertices (positions, and normals with their
//   normalisation) on all worker threads and on one thread, against memcpy of the same bytes
//   on all threads and on one: the transforms are memory-bound, so the copy is the bound.
//   The buffers are written once before timing, so no run pays for first-touch page faults.
// - Merging 10 000 single-use meshes of one material (half identity, half translated), against
//   memcpy of all their vertex and index bytes into one buffer.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "bench/BenchRatio.h"
#include "bridge/scene/ExportData.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/scene/TransformChecks.h"
#include "bridge/scene/ZelkModelUtils.h"

namespace {

constexpr std::size_t kVertices = 10'000'000;

struct VertexBuffers {
  VertexBuffers() : in(kVertices * 3), out(kVertices * 3) {
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i % 1000) * 0.01f;
    std::memset(out.data(), 1, out.size() * sizeof(float));
  }
  std::vector<float> in, out;
  std::size_t bytes() const { return in.size() * sizeof(float); }
};

VertexBuffers& buffers() {
  static VertexBuffers b;
  return b;
}

const Transform kMatrix{0.8f,  0.3f,  -0.2f, 0, -0.4f, 1.7f, 0.5f, 0,
                        0.25f, -0.6f, 2.5f,  0, 12.5f, -3,   7,    1};

// Runs `work` on all worker threads, or on a single-thread arena.
template <class Work>
void run(bool singleThread, const Work& work) {
  if (!singleThread) return work();
  static tbb::task_arena one(1);
  one.execute(work);
}

template <class Work>
void measure(benchmark::State& state, bool singleThread, const Work& work) {
  VertexBuffers& b = buffers();
  for (auto _ : state) {
    run(singleThread, [&] { work(b); });
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes()));
}

void transformVertices(VertexBuffers& b) {
  ZelkModelUtils::calcWorldVertex(b.in.data(), b.in.size(), kMatrix, b.out.data());
}
void transformNormals(VertexBuffers& b) {
  ZelkModelUtils::calcWorldNormal(b.in.data(), b.in.size(), kMatrix, b.out.data());
}
void copySerial(VertexBuffers& b) { std::memcpy(b.out.data(), b.in.data(), b.bytes()); }
void copyParallel(VertexBuffers& b) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, b.in.size(), 1 << 16),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      std::memcpy(b.out.data() + r.begin(), b.in.data() + r.begin(),
                                  r.size() * sizeof(float));
                    });
}

void WorldVertexParallel(benchmark::State& s) { measure(s, false, transformVertices); }
void WorldVertexSerial(benchmark::State& s) { measure(s, true, transformVertices); }
void WorldNormalParallel(benchmark::State& s) { measure(s, false, transformNormals); }
void WorldNormalSerial(benchmark::State& s) { measure(s, true, transformNormals); }
void MemcpyParallel(benchmark::State& s) { measure(s, false, copyParallel); }
void MemcpySerial(benchmark::State& s) { measure(s, true, copySerial); }

// The public vector form as fixTransforms uses it: a fresh, zero-filled result each time.
void WorldVertexNewVector(benchmark::State& state) {
  const VertexBuffers& b = buffers();
  for (auto _ : state) {
    std::vector<float> result = ZelkModelUtils::calcWorldVertex(b.in, kMatrix);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes()));
}

class StubMaterial : public IZelkMaterial {
public:
  std::u16string name() const override { return u"mat"; }
  std::u16string xml() const override { return {}; }
  std::shared_ptr<kv::Material> toKvMaterial(const std::u16string&) const override { return {}; }
};

constexpr std::size_t kMergeInstances = 10'000;
constexpr std::size_t kMergeVertices = 24;  // a small mesh: a box with split normals

// One material, each instance on its own small mesh; every second one translated.
const ExportData& mergeScene() {
  static const ExportData scene = [] {
    ExportData model;
    model.materials.insert(u"mat", std::make_shared<StubMaterial>());
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < 36; ++i) indices.push_back(i % kMergeVertices);
    for (std::size_t m = 0; m < kMergeInstances; ++m) {
      const std::string digits = std::to_string(m);
      const std::u16string name = u"mesh" + std::u16string(digits.begin(), digits.end());
      model.addMesh(name, std::vector<float>(kMergeVertices * 3, 0.5f),
                    std::vector<float>(kMergeVertices * 3, 0.577f),
                    std::vector<float>(kMergeVertices * 2, 0.25f), {}, indices);
      Transform t = kIdentityTransform;
      if (m % 2) t[12] = static_cast<float>(m);
      model.addInstance(name, u"mat", t, u"");
    }
    return model;
  }();
  return scene;
}

std::size_t mergeBytes() {
  std::size_t bytes = 0;
  for (const auto& [name, mesh] : mergeScene().meshes) {
    bytes += (mesh->positions.size() + mesh->normals.size() + mesh->uvs.size()) * sizeof(float) +
             mesh->indices.size() * sizeof(int32_t);
  }
  return bytes;
}

void MergeByMaterial(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_unique<ExportData>(mergeScene());
    state.ResumeTiming();
    mergeByMaterial(*copy);
    benchmark::DoNotOptimize(copy->instances.size());
    state.PauseTiming();  // dropping the copy is not part of the merge
    copy.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mergeBytes()));
}

// The least a merge must do: copy every mesh's arrays into one new buffer.
void MergeMemcpy(benchmark::State& state) {
  const std::size_t bytes = mergeBytes();
  for (auto _ : state) {
    std::vector<char> target(bytes);
    char* cursor = target.data();
    for (const auto& [name, mesh] : mergeScene().meshes) {
      auto put = [&](const auto& v) {
        std::memcpy(cursor, v.data(), v.size() * sizeof(v[0]));
        cursor += v.size() * sizeof(v[0]);
      };
      put(mesh->positions);
      put(mesh->normals);
      put(mesh->uvs);
      put(mesh->indices);
    }
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(WorldVertexParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WorldNormalParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemcpyParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WorldVertexSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WorldNormalSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemcpySerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WorldVertexNewVector)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MergeByMaterial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MergeMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the process: otherwise glibc hands the merge's arrays back to the
  // system between iterations and both sides mostly measure page faults of fresh memory.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return zelkbench::runWithRatios(argc, argv,
                                  {{"WorldVertexParallel", "MemcpyParallel"},
                                   {"WorldNormalParallel", "MemcpyParallel"},
                                   {"WorldVertexSerial", "MemcpySerial"},
                                   {"WorldNormalSerial", "MemcpySerial"},
                                   {"WorldVertexSerial", "WorldVertexParallel"},
                                   {"WorldNormalSerial", "WorldNormalParallel"},
                                   {"WorldVertexNewVector", "WorldVertexParallel"},
                                   {"MergeByMaterial", "MergeMemcpy"}});
}
