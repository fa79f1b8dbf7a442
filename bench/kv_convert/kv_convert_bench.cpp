// Converting a mesh of one million vertices (positions, normals, tangents, velocities) to a
// right-handed target at another unit scale, beside the raw ku::scale and ku::invertX passes
// over the same arrays. Each iteration converts there and back ([scale 0.5, mirror X], then
// [scale 2, mirror X]) so the values stay put. Prints the ratio after the Google Benchmark
// output.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchRatio.h"
#include "ku/ku.h"
#include "kv/convert/EntityConverters.h"
#include "kv/mesh/Mesh.h"

namespace {

// A smoke run takes a thousand vertices.
const size_t kVertices = zelkbench::smokeOr<size_t>(1000000, 1000);

kv::Mesh& mesh() {
  static const std::shared_ptr<kv::Mesh> m = [] {
    auto made = kv::Mesh::create();
    made->path = "/scene/mesh";
    made->position = {1, 2, 3};
    made->points.resizeDiscard(kVertices);
    made->normals.resizeDiscard(kVertices);
    made->tangents.resizeDiscard(kVertices);
    made->velocities.resizeDiscard(kVertices);
    for (size_t i = 0; i < kVertices; ++i) {
      const float f = float(i) * 1e-3f;
      made->points[i] = {f, 2 * f, -f};
      made->normals[i] = {0, 0.6f, 0.8f};
      made->tangents[i] = {1, 0, 0, 1};
      made->velocities[i] = {f, 0, 1};
    }
    return made;
  }();
  return *m;
}

void BM_ConvertMesh(benchmark::State& state) {
  const auto there = kv::createEntityConverters({}, {1, 2.0f}, false);
  const auto back = kv::createEntityConverters({}, {1, 2.0f}, true);
  kv::Mesh& m = mesh();
  for (auto _ : state) {
    for (const auto& c : there) c->convert(m);
    for (const auto& c : back) c->convert(m);
    benchmark::ClobberMemory();
  }
}

// The peer: the kernels alone over the same arrays, in the same order.
void BM_RawKernels(benchmark::State& state) {
  kv::Mesh& m = mesh();
  const int32_t n = int32_t(kVertices);
  for (auto _ : state) {
    for (float s : {0.5f, 2.0f}) {
      ku::scale(m.points.mutableData(), s, n);
      ku::invertX(m.points.mutableData(), n);
      ku::invertX(m.normals.mutableData(), n);
      ku::invertX(m.tangents.mutableData(), n);
      ku::invertX(m.velocities.mutableData(), n);
    }
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_ConvertMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawKernels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zelkbench::runWithRatios(argc, argv, {{"BM_ConvertMesh", "BM_RawKernels"}});
}
