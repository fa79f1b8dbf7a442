// A set message's scene holding one mesh of a million vertices (positions, normals, one UV
// set, two million triangles), about 48 MB: written, read back from a memory stream (views)
// and from a string stream (copies), each beside memcpy of the scene's bytes. The scene adds
// its hash and section lists to the mesh's own path; both reads check the hash. Prints each
// time as a ratio to memcpy's after the Google Benchmark output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "bench/BenchBuffers.h"
#include "bench/BenchRatio.h"
#include "ku/memory_stream.h"
#include "kv/mesh/Mesh.h"
#include "kv/scene/Scene.h"

namespace {

// A smoke run takes a thousand vertices.
const size_t kVertices = zelkbench::smokeOr<size_t>(1000000, 1000);

std::shared_ptr<kv::Scene> makeScene() {
  auto m = kv::Mesh::create();
  m->points.resizeDiscard(kVertices);
  m->normals.resizeDiscard(kVertices);
  m->uv0.resizeDiscard(kVertices);
  m->indices.resizeDiscard(6 * kVertices);
  for (size_t i = 0; i < kVertices; ++i) {
    const float f = float(i) * 1e-3f;
    m->points[i] = {f, 2 * f, -f};
    m->normals[i] = {0, 0, 1};
    m->uv0[i] = {f, 1 - f};
  }
  for (size_t i = 0; i < 6 * kVertices; ++i) m->indices[i] = int32_t((i * 7) % kVertices);
  m->path = "/scene/mesh";
  m->updateBounds();
  m->setupDataFlags();
  auto scene = kv::Scene::create();
  scene->entities = {m};
  return scene;
}

kv::Scene& scene() {
  static const auto s = makeScene();
  return *s;
}

const std::string& wire() {
  static const std::string bytes = zelkbench::wireBytes(scene());
  return bytes;
}

void BM_SerializeScene(benchmark::State& state) {
  zelkbench::timeWrite(state, wire().size(), [](std::ostream& out) { scene().serialize(out); });
}

// The peer of writing and reading: the scene's bytes copied once.
void BM_MemcpyScene(benchmark::State& state) { zelkbench::timeMemcpy(state, wire()); }

void BM_ReadSceneFromMemory(benchmark::State& state) {
  const std::string& bytes = wire();
  for (auto _ : state) {
    ku::MemoryStream in(bytes.data(), bytes.size());
    std::shared_ptr<kv::Scene> read = kv::Scene::create(in);
    benchmark::DoNotOptimize(read->entities.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire().size()));
}

// The copying read that every stream but a memory stream takes (an HTTP body). The stream is
// made outside the timing: its own copy of the bytes is not the reader's work. A released
// mesh gives its storage back, so each read allocates its arrays anew; a few reads before the
// timing let the allocator settle on reusing that memory, as it does in a long session,
// instead of timing the first page faults.
void BM_ReadSceneFromStringStream(benchmark::State& state) {
  std::istringstream in(wire());
  for (int i = 0; i < 4; ++i) {
    in.clear();
    in.seekg(0);
    kv::Scene::create(in);
  }
  for (auto _ : state) {
    in.clear();
    in.seekg(0);
    std::shared_ptr<kv::Scene> read = kv::Scene::create(in);
    benchmark::DoNotOptimize(read->entities.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire().size()));
}

BENCHMARK(BM_SerializeScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSceneFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSceneFromStringStream)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zelkbench::runWithRatios(argc, argv,
                                  {{"BM_SerializeScene", "BM_MemcpyScene"},
                                   {"BM_ReadSceneFromMemory", "BM_MemcpyScene"},
                                   {"BM_ReadSceneFromStringStream", "BM_MemcpyScene"}});
}
