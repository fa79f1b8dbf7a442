// Scene model costs that grow with the scene: copying a node's arrays into a new mesh
// (against malloc + memcpy of the same bytes) and pruning unused meshes after a live send
// (against building a plain hash set of the instances' meshes, the least a prune must do).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/BenchRatio.h"
#include "bridge/scene/ExportData.h"

namespace {

// Each triangle has three vertices of its own, so n triangles hold 9n position floats, 9n normal
// floats, 6n UV floats and 3n indices, and the extra bytes stay empty.
struct NodeArrays {
  explicit NodeArrays(std::size_t triangles)
      : positions(triangles * 9, 1.0f), normals(triangles * 9, 0.5f), uvs(triangles * 6, 0.25f),
        indices(triangles * 3, 0) {}
  std::vector<float> positions, normals, uvs;
  std::vector<uint8_t> extra;
  std::vector<int32_t> indices;
  // This is 108 bytes per triangle, so the registered 1 << 20 triangles come to 113246208 bytes
  // per iteration.
  std::size_t bytes() const {
    return (positions.size() + normals.size() + uvs.size()) * sizeof(float) +
           indices.size() * sizeof(int32_t);
  }
};

void AddMeshCopy(benchmark::State& state) {
  const NodeArrays node(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // The model is made and destroyed inside the timed loop. MallocMemcpy's free calls are timed
    // in the same way.
    ExportData model;
    benchmark::DoNotOptimize(
        model.addMesh(u"node", node.positions, node.normals, node.uvs, node.extra, node.indices));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * node.bytes()));
}

void MallocMemcpy(benchmark::State& state) {
  const NodeArrays node(static_cast<std::size_t>(state.range(0)));
  // One malloc and memcpy for each array. DoNotOptimize keeps the copy from being dropped as
  // unused.
  auto copy = [](const auto& source) {
    const std::size_t bytes = source.size() * sizeof(source[0]);
    void* target = std::malloc(bytes);
    std::memcpy(target, source.data(), bytes);
    benchmark::DoNotOptimize(target);
    return target;
  };
  for (auto _ : state) {
    // The same four arrays that addMesh receives. The empty extra array is left out.
    void* copies[] = {copy(node.positions), copy(node.normals), copy(node.uvs), copy(node.indices)};
    for (void* p : copies) std::free(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * node.bytes()));
}

// The least a material can be: it is named mat, with empty XML and no kv material, so that
// instances can refer to mat.
class StubMaterial : public IZelkMaterial {
public:
  std::u16string name() const override { return u"mat"; }
  std::u16string xml() const override { return {}; }
  std::shared_ptr<kv::Material> toKvMaterial(const std::u16string&) const override { return {}; }
};

// N meshes and 2N instances, which use only the even-numbered meshes.
ExportData sceneWithUnusedMeshes(std::size_t meshCount) {
  ExportData model;
  model.materials.insert(u"mat", std::make_shared<StubMaterial>());
  std::vector<std::u16string> names;
  for (std::size_t i = 0; i < meshCount; ++i) {
    const std::string digits = std::to_string(i);
    names.push_back(u"mesh" + std::u16string(digits.begin(), digits.end()));
    // The meshes are empty, so prune and hash costs come from bookkeeping rather than vertex data.
    model.addMesh(names.back(), std::vector<float>{}, {}, {}, {}, {});
  }
  for (std::size_t i = 0; i < 2 * meshCount; ++i) {
    // Instance i uses mesh (2i) mod N. For N = 4 that gives 0, 2, 0, 2, …, so with an even N such
    // as 100000, half the meshes have no instance and each used mesh has four.
    model.addInstance(names[(i * 2) % meshCount], u"mat", Transform{}, u"");
  }
  return model;
}

void PruneMeshes(benchmark::State& state) {
  const ExportData scene = sceneWithUnusedMeshes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    // pruneMeshes changes the model, so each iteration needs a fresh copy, and making that copy is
    // kept out of the timing.
    auto copy = std::make_unique<ExportData>(scene);
    state.ResumeTiming();
    copy->pruneMeshes();
    benchmark::DoNotOptimize(copy->meshes.size());
    state.PauseTiming();  // freeing the copy is not part of the prune
    copy.reset();
    state.ResumeTiming();
  }
  // The item count is the instances, 2N each iteration: 200000 for the registered argument.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * scene.instances.size()));
}

void HashSetOfUsedMeshes(benchmark::State& state) {
  const ExportData scene = sceneWithUnusedMeshes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::unordered_set<Mesh*> used;
    // The set ends with one entry per distinct mesh pointer: N / 2 for an even N.
    for (const auto& instance : scene.instances) used.insert(instance->mesh);
    benchmark::DoNotOptimize(used.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * scene.instances.size()));
}

BENCHMARK(AddMeshCopy)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(MallocMemcpy)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(PruneMeshes)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(HashSetOfUsedMeshes)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each timed operation is reported as a ratio to its lower bound.
  return zelkbench::runWithRatios(
      argc, argv, {{"AddMeshCopy", "MallocMemcpy"}, {"PruneMeshes", "HashSetOfUsedMeshes"}});
}
