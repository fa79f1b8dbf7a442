// The live send of 1 and 10 million triangles (one mesh per million, and 10 million in one
// mesh) to the renderer stand-in
// on its own thread, which copies every section out of the transfer block (into one reused
// buffer, as a renderer uploading into memory it has) before it acknowledges, against:
// - memcpy of the same bytes (records and arrays, section by section) into a transfer block
//   of the same size that is already mapped and touched: the bound of a send's own copying;
// - the raw save of the same scene as a .zelkmesh file in /dev/shm (RAM-backed).
// The send pays for a fresh block each time (reserved pages, first-touch faults) and for the
// renderer's copy, which the plug-in waits for before it writes the next section. The block is
// as large as the largest array, so one big mesh makes the fresh block cost most.
// Arguments: millions of triangles, meshes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bridge/link/LinkTiming.h"
#include "bridge/link/RenderBlocks.h"
#include "bridge/link/RenderCommands.h"
#include "bridge/scene/TransformChecks.h"
#include "bridge/format/WirePrimitives.h"
#include "bridge/link/ZelkLinkState.h"
#include "bridge/session/ZelkSync.h"
#include "platform/SharedMemoryBlock.h"
#include "tests/fixtures/RendererStandin.h"

namespace {


class NamedMaterial : public IZelkMaterial {
public:
  explicit NamedMaterial(std::u16string name) : name_(std::move(name)) {}
  std::u16string name() const override { return name_; }
  std::u16string xml() const override { return u"<Material/>"; }
  std::shared_ptr<kv::Material> toKvMaterial(const std::u16string&) const override { return {}; }

private:
  std::u16string name_;
};

// A strip of triangles: one vertex per triangle plus two, every array filled.
void addStrip(ExportData& model, const std::u16string& name, std::size_t triangles) {
  const std::size_t vertices = triangles + 2;
  std::vector<float> positions(vertices * 3), normals(vertices * 3), uvs(vertices * 2);
  for (std::size_t v = 0; v < vertices; ++v) {
    positions[3 * v] = static_cast<float>(v / 2);
    positions[3 * v + 1] = static_cast<float>(v % 2);
    normals[3 * v + 2] = 1.0f;
    uvs[2 * v] = static_cast<float>(v) * 1e-6f;
  }
  std::vector<int32_t> indices(triangles * 3);
  for (std::size_t t = 0; t < triangles; ++t) {
    for (std::size_t k = 0; k < 3; ++k) indices[3 * t + k] = static_cast<int32_t>(t + k);
  }
  model.addMesh(name, std::move(positions), std::move(normals), std::move(uvs), {}, std::move(indices));
}

struct Fixture {
  Fixture(std::size_t millions, std::size_t meshes) {
    setRendererBlockPrefix(prefix);
    zelk::standin::StandinOptions options;
    options.blockPrefix = prefix;
    options.keepArrays = false;
    standin = std::make_unique<zelk::standin::RendererStandin>(options);
    zelkLinkState().port = standin->port();
    engine.setModel(std::make_unique<ExportData>());
    ExportData& model = *engine.model();
    model.materials.insert(u"M", std::make_shared<NamedMaterial>(u"M"));
    for (std::size_t i = 0; i < meshes; ++i) {
      const std::u16string name = u"mesh" + std::u16string(1, static_cast<char16_t>(u'A' + i));
      addStrip(model, name, millions * 1'000'000 / meshes);
      model.addInstance(name, u"M", kIdentityTransform, u"/" + name);
    }
    for (const auto& [name, mesh] : model.meshes) {
      bytes += 4 * (mesh->positions.size() + mesh->normals.size() + mesh->uvs.size() + mesh->indices.size());
    }
  }
  ~Fixture() {
    engine.connection().disconnect();
    platform::SharedMemoryBlock::unlink(prefix + "scene.zelkmesh");
  }

  std::string prefix = "zelkbench" + std::to_string(::getpid()) + "_";
  std::unique_ptr<zelk::standin::RendererStandin> standin;
  ZelkSync engine;
  std::size_t bytes = 0;
};

Fixture& fixture(const benchmark::State& state) {
  static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<Fixture>> made;
  auto& f = made[{state.range(0), state.range(1)}];
  if (!f) f = std::make_unique<Fixture>(state.range(0), state.range(1));
  return *f;
}

void BM_LiveSend(benchmark::State& state) {
  Fixture& f = fixture(state);
  if (f.engine.connection().connect(zelkLinkState().port, kCmdSyncConnect, u"bench") != SUCCESS) {
    state.SkipWithError("no connection to the stand-in");
    return;
  }
  for (auto _ : state) {
    if (f.engine.sendRaw(false) != LiveSendResult::Sent) state.SkipWithError("send failed");
    state.PauseTiming();
    f.standin->clearTransfers();
    state.ResumeTiming();
  }
  f.engine.connection().disconnect();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_MemcpyIntoBlock(benchmark::State& state) {
  Fixture& f = fixture(state);
  const ExportData& model = *f.engine.model();
  const std::uint64_t size = ZelkSync::dataBlockSize(model);
  platform::SharedMemoryBlock block = platform::SharedMemoryBlock::create(f.prefix + "peer", size);
  platform::SharedMemoryBlock::unlink(f.prefix + "peer");
  std::memset(block.data(), 1, size);  // mapped and touched before timing
  for (auto _ : state) {
    for (const auto& [name, mesh] : model.meshes) {
      std::memcpy(block.data(), mesh->positions.data(), mesh->positions.size() * 4);
      std::memcpy(block.data(), mesh->normals.data(), mesh->normals.size() * 4);
      std::memcpy(block.data(), mesh->uvs.data(), mesh->uvs.size() * 4);
      std::memcpy(block.data(), mesh->indices.data(), mesh->indices.size() * 4);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_SaveToShm(benchmark::State& state) {
  Fixture& f = fixture(state);
  const std::string path = "/dev/shm/" + f.prefix + "scene.zelkmesh";
  const std::u16string path16(path.begin(), path.end());
  for (auto _ : state) {
    if (f.engine.saveRawToFile(path16) != 1) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({1, 1})->Args({10, 10})->Args({10, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_LiveSend)->Apply(sizes);
BENCHMARK(BM_MemcpyIntoBlock)->Apply(sizes);
BENCHMARK(BM_SaveToShm)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* size : {"/1/1", "/10/10", "/10/1"}) {
    const std::string send = std::string("BM_LiveSend") + size + "/real_time";
    pairs.emplace_back(send, std::string("BM_MemcpyIntoBlock") + size + "/real_time");
    pairs.emplace_back(send, std::string("BM_SaveToShm") + size + "/real_time");
  }
  return zelkbench::runWithRatios(argc, argv, pairs);
}
