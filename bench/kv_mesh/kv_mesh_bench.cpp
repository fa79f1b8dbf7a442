// A mesh of one million vertices (positions, normals, tangents, one UV set) and two million
// triangles (indices), about 72 MB, on its hot paths: written beside memcpy of its bytes, read
// back from a memory stream (views) beside the same copy, geometryChecksum beside ku::checksum
// over the same arrays, and lerp of two such meshes beside the ku kernels alone over the same
// arrays. Prints each time as a ratio to its peer's after the Google Benchmark output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/BenchBuffers.h"
#include "bench/BenchMesh.h"
#include "ku/aligned_array.h"
#include "ku/ku.h"
#include "ku/memory_stream.h"
#include "kv/mesh/Mesh.h"

namespace {

// A smoke run takes a thousand vertices.
const size_t kVertices = zelkbench::smokeOr<size_t>(1000000, 1000);

std::shared_ptr<kv::Mesh> makeMesh(float shift) {
  return zelkbench::makeLargeMesh(kVertices, shift);
}

const kv::Mesh& mesh() {
  static const auto m = makeMesh(0);
  return *m;
}

const std::string& wire() {
  static const std::string bytes = zelkbench::wireBytes(mesh());
  return bytes;
}

void BM_SerializeMesh(benchmark::State& state) {
  zelkbench::timeWrite(state, wire().size(), [](std::ostream& out) { mesh().serialize(out); });
}

// The peer of writing and reading: the mesh's bytes copied once.
void BM_MemcpyMesh(benchmark::State& state) { zelkbench::timeMemcpy(state, wire()); }

void BM_ReadMeshFromMemory(benchmark::State& state) {
  auto m = kv::Mesh::create();
  for (auto _ : state) {
    ku::MemoryStream in(wire().data(), wire().size());
    uint32_t type = 0;
    in.read(reinterpret_cast<char*>(&type), 4);
    m->deserialize(in);
    benchmark::DoNotOptimize(m->points.data());
  }
}

void BM_GeometryChecksum(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mesh().geometryChecksum());
}

// The peer: ku::checksum over the same five arrays.
void BM_KuChecksum(benchmark::State& state) {
  const kv::Mesh& m = mesh();
  for (auto _ : state) {
    uint64_t sum = ku::checksum(m.points.data(), m.points.size() * sizeof(ku::float3));
    sum += ku::checksum(m.normals.data(), m.normals.size() * sizeof(ku::float3));
    sum += ku::checksum(m.tangents.data(), m.tangents.size() * sizeof(ku::float4));
    sum += ku::checksum(m.uv0.data(), m.uv0.size() * sizeof(ku::float2));
    sum += ku::checksum(m.indices.data(), m.indices.size() * sizeof(int32_t));
    benchmark::DoNotOptimize(sum);
  }
}

struct LerpStates {
  std::shared_ptr<kv::Mesh> e1 = makeMesh(0), e2 = makeMesh(0.5f), out = makeMesh(0);
};

LerpStates& states() {
  static LerpStates s;
  return s;
}

void BM_LerpMesh(benchmark::State& state) {
  LerpStates& s = states();
  for (auto _ : state) {
    s.out->lerp(*s.e1, *s.e2, 0.25f);
    benchmark::ClobberMemory();
  }
}

// The peer: the kernels lerp does, over the same arrays into the same storage, with the box.
void BM_KernelsLerp(benchmark::State& state) {
  LerpStates& s = states();
  const int32_t n = int32_t(kVertices);
  for (auto _ : state) {
    ku::lerp(s.out->points.mutableData(), s.e1->points.data(), s.e2->points.data(), n, 0.25f);
    ku::lerp(s.out->uv0.mutableData(), s.e1->uv0.data(), s.e2->uv0.data(), n, 0.25f);
    ku::lerpNormalize(s.out->normals.mutableData(), s.e1->normals.data(), s.e2->normals.data(), n,
                      0.25f);
    ku::lerpNormalize(s.out->tangents.mutableData(), s.e1->tangents.data(), s.e2->tangents.data(),
                      n, 0.25f);
    ku::float3 lo = {0, 0, 0}, hi = {0, 0, 0};
    ku::minMax(s.out->points.data(), n, lo, hi);
    benchmark::DoNotOptimize(lo);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_SerializeMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMeshFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometryChecksum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KuChecksum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LerpMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelsLerp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zelkbench::runWithRatios(argc, argv,
                                  {{"BM_SerializeMesh", "BM_MemcpyMesh"},
                                   {"BM_ReadMeshFromMemory", "BM_MemcpyMesh"},
                                   {"BM_GeometryChecksum", "BM_KuChecksum"},
                                   {"BM_LerpMesh", "BM_KernelsLerp"}});
}
