// The live send of 1 and 10 million triangles (one mesh per million, and 10 million in one
// mesh) to the renderer stand-in on its own thread, which keeps the transfer block mapped while
// it is the same block, and copies every section out of it (into one reused buffer, as a
// renderer uploading into memory it has) before it acknowledges, with one thread or with four
// threads of its own (a renderer that reads in parallel):
// - first send: a connection's first send, which makes (and the system zeroes) a fresh block,
//   and the DisConnect that removes it;
// - repeated send: a later send on the same connection, into the block kept mapped;
// against memcpy of the same bytes (section by section) on one thread into a block of the same
// size that is already mapped and touched, and the raw save of the same scene as a .zelkmesh
// file in /dev/shm (RAM-backed). The send's time includes the renderer's copy, which the
// plug-in waits for before it writes the next section.
// Beside each send's wall time: the sending thread's CPU time ("send_cpu_ms"; the parallel copy's
// workers are not counted), the time until the renderer read the last section's announcement,
// its bytes all in the block ("last_byte_ms", before the final acknowledgement), and the time
// the renderer spent between announcements and their acknowledgements ("renderer_ms").
// The send's own parallel copy of the arrays (BM_CopyIntoBlock) is measured beside the same
// memcpy. The repeated send also reports its memory: the kept block and the scene model's arrays, and
// the heap it allocates beyond them at its peak ("extra_heap").
// Arguments: millions of triangles (thousands in a smoke run), meshes; for the sends also the
// renderer's reader threads.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchRatio.h"
#include "bridge/link/LinkTiming.h"
#include "bridge/link/RenderBlocks.h"
#include "bridge/link/RenderCommands.h"
#include "bridge/live/BlockCopy.h"
#include "bridge/live/KeptTransferBlock.h"
#include "bridge/scene/TransformChecks.h"
#include "bridge/format/WirePrimitives.h"
#include "bridge/link/ZelkLinkState.h"
#include "bridge/session/LiveSession.h"
#include "bridge/session/ZelkSync.h"
#include "platform/SharedMemoryBlock.h"
#include "tests/fixtures/RendererStandin.h"

// Heap in use and its peak, counted by every allocation of the process.
namespace heap {
std::atomic<std::size_t> inUse{0}, peak{0};

void* take(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = inUse += malloc_usable_size(p);
  for (std::size_t seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
  return p;
}

void give(void* p) {
  if (p == nullptr) return;
  inUse -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace heap

void* operator new(std::size_t size) { return heap::take(size); }
void* operator new[](std::size_t size) { return heap::take(size); }
void operator delete(void* p) noexcept { heap::give(p); }
void operator delete[](void* p) noexcept { heap::give(p); }
void operator delete(void* p, std::size_t) noexcept { heap::give(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::give(p); }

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
  model.addMesh(name, std::move(positions), std::move(normals), std::move(uvs), {},
                std::move(indices));
}

struct Fixture {
  Fixture(std::size_t millions, std::size_t meshes) {
    engine.setModel(std::make_unique<ExportData>());
    ExportData& model = *engine.model();
    model.materials.insert(u"M", std::make_shared<NamedMaterial>(u"M"));
    for (std::size_t i = 0; i < meshes; ++i) {
      const std::u16string name = u"mesh" + std::u16string(1, static_cast<char16_t>(u'A' + i));
      addStrip(model, name, millions * zelkbench::smokeOr<std::size_t>(1'000'000, 1'000) / meshes);
      model.addInstance(name, u"M", kIdentityTransform, u"/" + name);
    }
    for (const auto& [name, mesh] : model.meshes) {
      bytes += 4 * (mesh->positions.size() + mesh->normals.size() + mesh->uvs.size() +
                    mesh->indices.size());
    }
  }
  ~Fixture() {
    disConnectSession(engine);
    for (const auto& [readers, standin] : standins)
      platform::SharedMemoryBlock::unlink(prefixFor(readers) + "scene.zelkmesh");
  }

  // Each renderer (by its reader threads) is a stand-in of its own, with its own block names.
  std::string prefixFor(int readers) const { return prefix + "r" + std::to_string(readers) + "_"; }
  zelk::standin::RendererStandin& standin(int readers) {
    auto& made = standins[readers];
    if (!made) {
      zelk::standin::StandinOptions options;
      options.blockPrefix = prefixFor(readers);
      options.keepArrays = false;
      options.readerThreads = readers;
      made = std::make_unique<zelk::standin::RendererStandin>(options);
    }
    return *made;
  }
  // The block prefix and port are process-wide: every connect points them at its renderer.
  bool connect(int readers) {
    setRendererBlockPrefix(prefixFor(readers));
    zelkLinkState().port = standin(readers).port();
    return engine.connection().connect(zelkLinkState().port, kCmdSyncConnect, u"bench") == SUCCESS;
  }
  bool send(benchmark::State& state) {
    if (engine.sendRaw(false) == LiveSendResult::Sent) return true;
    state.SkipWithError("send failed");
    return false;
  }

  std::string prefix = "zelkbench" + std::to_string(::getpid()) + "_";
  std::map<int, std::unique_ptr<zelk::standin::RendererStandin>> standins;
  ZelkSync engine;
  std::size_t bytes = 0;
};

double threadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Where the wall time of the sends went, summed over the iterations.
class SendTimes {
public:
  explicit SendTimes(const zelk::standin::RendererStandin& standin) : standin_(standin) {}
  void start() {
    wallStart_ = std::chrono::steady_clock::now();
    cpuStart_ = threadCpuSeconds();
    readingStart_ = standin_.readingTime();
  }
  void stop() {
    cpu_ += threadCpuSeconds() - cpuStart_;
    lastByte_ += seconds(standin_.lastAnnouncement() - wallStart_);
    renderer_ += seconds(standin_.readingTime() - readingStart_);
  }
  void report(benchmark::State& state) const {
    const auto perSend = benchmark::Counter::kAvgIterations;
    state.counters["send_cpu_ms"] = benchmark::Counter(cpu_ * 1e3, perSend);
    state.counters["last_byte_ms"] = benchmark::Counter(lastByte_ * 1e3, perSend);
    state.counters["renderer_ms"] = benchmark::Counter(renderer_ * 1e3, perSend);
  }

private:
  static double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
  }
  const zelk::standin::RendererStandin& standin_;
  std::chrono::steady_clock::time_point wallStart_;
  std::chrono::nanoseconds readingStart_{};
  double cpuStart_ = 0, cpu_ = 0, lastByte_ = 0, renderer_ = 0;
};

Fixture& fixture(const benchmark::State& state) {
  static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<Fixture>> made;
  auto& f = made[{state.range(0), state.range(1)}];
  if (!f) f = std::make_unique<Fixture>(state.range(0), state.range(1));
  return *f;
}

// The renderer's reader threads: the third argument of the send benchmarks.
int readers(const benchmark::State& state) { return static_cast<int>(state.range(2)); }

void BM_FirstSend(benchmark::State& state) {
  Fixture& f = fixture(state);
  zelk::standin::RendererStandin& standin = f.standin(readers(state));
  SendTimes times(standin);
  for (auto _ : state) {
    state.PauseTiming();
    const bool connected = f.connect(readers(state));
    standin.clearTransfers();
    state.ResumeTiming();
    if (!connected) {
      state.SkipWithError("no connection to the stand-in");
      break;
    }
    times.start();
    if (!f.send(state)) break;
    times.stop();
    disConnectSession(f.engine);
  }
  times.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_RepeatedSend(benchmark::State& state) {
  Fixture& f = fixture(state);
  zelk::standin::RendererStandin& standin = f.standin(readers(state));
  if (!f.connect(readers(state))) {
    state.SkipWithError("no connection to the stand-in");
    return;
  }
  if (!f.send(state)) return;  // the connection's first send makes the block
  std::size_t extraHeap = 0;
  SendTimes times(standin);
  for (auto _ : state) {
    state.PauseTiming();
    standin.clearTransfers();
    const std::size_t before = heap::inUse;
    heap::peak = before;
    state.ResumeTiming();
    times.start();
    if (!f.send(state)) break;
    times.stop();
    state.PauseTiming();
    extraHeap = std::max(extraHeap, heap::peak - before);
    state.ResumeTiming();
  }
  state.counters["array_bytes"] = static_cast<double>(f.bytes);
  state.counters["block_bytes"] = static_cast<double>(keptTransferBlockSize());
  state.counters["extra_heap"] = static_cast<double>(extraHeap);
  times.report(state);
  disConnectSession(f.engine);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

// Copies every mesh array of the fixture's scene, one after another, to the start of a block
// of the scene's block size that is mapped and touched before timing.
template <class Copy>
void copyArrays(benchmark::State& state, const Copy& copy) {
  Fixture& f = fixture(state);
  const ExportData& model = *f.engine.model();
  const std::uint64_t size = dataBlockSize(model);
  platform::SharedMemoryBlock block = platform::SharedMemoryBlock::create(f.prefix + "peer", size);
  platform::SharedMemoryBlock::unlink(f.prefix + "peer");
  std::memset(block.data(), 1, size);
  for (auto _ : state) {
    for (const auto& [name, mesh] : model.meshes) {
      copy(block, mesh->positions.data(), mesh->positions.size() * 4);
      copy(block, mesh->normals.data(), mesh->normals.size() * 4);
      copy(block, mesh->uvs.data(), mesh->uvs.size() * 4);
      copy(block, mesh->indices.data(), mesh->indices.size() * 4);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_MemcpyIntoBlock(benchmark::State& state) {
  copyArrays(state, [](platform::SharedMemoryBlock& block, const void* data, std::size_t bytes) {
    std::memcpy(block.data(), data, bytes);
  });
}

// The send's own copy of the arrays, without the renderer and the exchange.
void BM_CopyIntoBlock(benchmark::State& state) {
  copyArrays(state, [](platform::SharedMemoryBlock& block, const void* data, std::size_t bytes) {
    copyIntoBlock(block.data(), block.size(), data, bytes);
  });
}

void BM_SaveToShm(benchmark::State& state) {
  Fixture& f = fixture(state);
  const zelkbench::RemoveOnExit saved("/dev/shm/" + f.prefix + "scene.zelkmesh");
  const std::string path = saved.path().string();
  const std::u16string path16(path.begin(), path.end());
  for (auto _ : state) {
    if (f.engine.saveRawToFile(path16) != 1) {
      state.SkipWithError("save failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

// Millions of triangles and meshes.
const std::vector<std::vector<int64_t>> kSizes = {{1, 1}, {10, 10}, {10, 1}};
// The renderer reads each section with one thread, or with the threads of a renderer that
// reads in parallel.
constexpr int64_t kParallelReaders = 4;

void sizes(benchmark::internal::Benchmark* b) {
  for (const auto& size : kSizes) b->Args(size);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void sendSizes(benchmark::internal::Benchmark* b) {
  for (const auto& size : kSizes) {
    for (int64_t readers : {int64_t{1}, kParallelReaders}) b->Args({size[0], size[1], readers});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FirstSend)->Apply(sendSizes);
BENCHMARK(BM_RepeatedSend)->Apply(sendSizes);
BENCHMARK(BM_MemcpyIntoBlock)->Apply(sizes);
BENCHMARK(BM_CopyIntoBlock)->Apply(sizes);
BENCHMARK(BM_SaveToShm)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // The full name of a run: the benchmark, its arguments joined by '/', real time.
  auto run = [](std::string benchmark, const std::vector<int64_t>& args) {
    for (int64_t arg : args) benchmark.append("/").append(std::to_string(arg));
    return benchmark.append("/real_time");
  };
  for (const auto& size : kSizes) {
    const std::string memcpyPeer = run("BM_MemcpyIntoBlock", size);
    for (int64_t readers : {int64_t{1}, kParallelReaders}) {
      const std::vector<int64_t> args = {size[0], size[1], readers};
      pairs.emplace_back(run("BM_FirstSend", args), memcpyPeer);
      pairs.emplace_back(run("BM_RepeatedSend", args), memcpyPeer);
      pairs.emplace_back(run("BM_RepeatedSend", args), run("BM_SaveToShm", size));
    }
    pairs.emplace_back(run("BM_CopyIntoBlock", size), memcpyPeer);
  }
  return zelkbench::runWithRatios(argc, argv, pairs);
}
