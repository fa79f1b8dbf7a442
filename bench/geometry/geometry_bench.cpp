// Matrix transforms (dispatched: the best implementation this processor runs) beside a plain
// loop and memcpy of the same bytes, at an L2-sized and a DRAM-sized array; vertex normals and
// tangents per million triangles beside a plain single-pass normal generator, on a grid mesh
// in its natural order and with its points shuffled. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ku/simd/kernels.h"
#include "plain_geometry.h"

namespace {

// Two 64-byte-aligned float3 buffers of n elements, shared by every benchmark of one size: src
// holds fixed random inputs and dst takes each kernel's or memcpy's output.
struct Arrays {
  int32_t n;
  ku::float3* src;
  ku::float3* dst;
};

// Returns the pair for n, allocating and filling it only on the first request. main calls it for
// every size before any benchmark runs, so allocation and the random fill stay out of the timed
// loops. Entries are never erased and std::map nodes do not move on insert, so returned references
// stay valid.
Arrays& arraysOf(int32_t n) {
  // Freed at exit, so the leak check of a sanitized run finds nothing left.
  static struct All : std::map<int32_t, Arrays> {
    ~All() {
      for (auto& [n, a] : *this) std::free(a.src), std::free(a.dst);
    }
  } all;
  auto it = all.find(n);
  if (it != all.end()) return it->second;
  // aligned_alloc needs a size that is a multiple of the alignment, so the byte count is rounded
  // up to 64. For example, n = 87381 gives 1048572 bytes, which rounds to 1048576.
  const size_t bytes = (size_t(n) * 12 + 63) & ~size_t(63);
  Arrays a{n, static_cast<ku::float3*>(std::aligned_alloc(64, bytes)),
           static_cast<ku::float3*>(std::aligned_alloc(64, bytes))};
  // A fixed seed gives the same inputs on every run, so timings compare across runs.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
  for (int32_t i = 0; i < n; ++i) a.src[i] = {dist(rng), dist(rng), dist(rng)};
  // Writing all of dst here commits its pages before timing, so the first timed write does not pay
  // for faulting them in.
  std::memset(a.dst, 0, bytes);
  return all.emplace(n, a).first->second;
}

// Row 3 holds the translation (5, -6, 7). mulPoints adds it and mulVectors leaves it out, as the
// plain peers show.
const ku::float4x4 kMatrix{
    {{0.8f, 0.1f, -0.2f, 0}, {-0.1f, 0.9f, 0.3f, 0}, {0.2f, -0.3f, 0.7f, 0}, {5, -6, 7, 1}}};

// Every per-point array is indexed by point number, and indices holds three point numbers per
// triangle, so triangles() is indices.size() / 3.
struct Mesh {
  std::vector<ku::float3> points, normals;
  std::vector<ku::float2> uvs;
  std::vector<int32_t> indices;
  int32_t triangles() const { return int32_t(indices.size() / 3); }
  int32_t numPoints() const { return int32_t(points.size()); }
};

// A side x side grid of points on a wavy surface, two triangles per cell (about a million
// triangles for side 708); `shuffled` renumbers the points randomly, as unordered meshes are.
const Mesh& meshOf(bool shuffled) {
  // One mesh is cached per flag. Map nodes stay put, so callers may keep the returned reference.
  static std::map<bool, Mesh> all;
  auto it = all.find(shuffled);
  if (it != all.end()) return it->second;
  const int32_t side = 708;
  std::vector<int32_t> order(size_t(side) * side);
  std::iota(order.begin(), order.end(), 0);
  // The fixed seed makes the shuffled numbering the same on every run.
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(5));
  Mesh m;
  m.points.resize(order.size());
  m.uvs.resize(order.size());
  // The normals all point along +z; they are only an input to generateTangents.
  m.normals.assign(order.size(), ku::float3{0, 0, 1});
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      // k is the number given to grid point (x, y). In natural order it is y * 708 + x, so (2, 1)
      // becomes 710.
      const int32_t k = order[size_t(y) * side + x];
      m.points[k] = {float(x), float(y),
                     0.3f * std::sin(0.1f * float(x)) * std::cos(0.13f * float(y))};
      m.uvs[k] = {float(x) / side, float(y) / side};
    }
  }
  // Each cell uses its right and lower neighbours, so both loops stop one short of the edge. That
  // gives 707 x 707 cells, or 999698 triangles.
  for (int32_t y = 0; y + 1 < side; ++y) {
    for (int32_t x = 0; x + 1 < side; ++x) {
      const int32_t a = order[size_t(y) * side + x], b = order[size_t(y) * side + x + 1];
      const int32_t c = order[size_t(y + 1) * side + x], d = order[size_t(y + 1) * side + x + 1];
      // The corners are a (x,y), b (x+1,y), c (x,y+1) and d (x+1,y+1). The cell splits along the
      // a-d diagonal into triangles a,b,d and a,d,c, which share the same winding.
      m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
    }
  }
  return all.emplace(shuffled, std::move(m)).first->second;
}

struct Size {
  const char* label;
  int32_t vectors;
};
// 8192 vectors x 12 bytes is 96 KiB. (1 << 20) / 12 is 87381 vectors, just under 1 MiB. 16 << 20
// vectors is 192 MiB.
const Size kAllSizes[] = {{"96KiB", 8192}, {"1MiB", (1 << 20) / 12}, {"192MiB", 16 << 20}};
// A smoke run leaves out the DRAM size.
const std::span<const Size> kSizes(kAllSizes, zelkbench::smokeRun() ? 2 : 3);

using Collector = zelkbench::RecordingReporter;

// Registers a benchmark that runs body once per iteration. ClobberMemory after each call makes the
// compiler treat body's writes as done, so they cannot be dropped.
template <class F>
void add(const std::string& name, bool large, F body) {
  auto* b = benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& st) {
    for (auto _ : st) {
      body();
      benchmark::ClobberMemory();
    }
  });
  b->UseRealTime()->Unit(benchmark::kMillisecond);
  // Large sizes run exactly five iterations rather than as many as the library would choose.
  if (large) b->Iterations(5);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const Size& size : kSizes) {
    const std::string sz = size.label;
    // Only the 192 MiB size is large: 16777216 exceeds 4194304, while 8192 and 87381 do not.
    const bool large = size.vectors > (1 << 22);
    const int32_t n = size.vectors;
    add("memcpy/" + sz, large, [n] {
      Arrays& a = arraysOf(n);
      std::memcpy(a.dst, a.src, size_t(n) * 12);
    });
    struct Transform {
      const char* name;
      void (*kernel)(const ku::float4x4*, const ku::float3*, ku::float3*, int32_t);
      void (*plainLoop)(const ku::float4x4&, const ku::float3*, ku::float3*, int32_t);
    };
    // Each transform is registered once dispatched (/ku) and once plain (/plain). Both use the
    // same matrix and arrays, so the two see identical data.
    for (const Transform t : {Transform{"mulPoints", ku::simd::mulPoints, plain::mulPoints},
                              Transform{"mulVectors", ku::simd::mulVectors, plain::mulVectors}}) {
      add(std::string(t.name) + "/" + sz + "/ku", large, [n, t] {
        Arrays& a = arraysOf(n);
        t.kernel(&kMatrix, a.src, a.dst, n);
      });
      add(std::string(t.name) + "/" + sz + "/plain", large, [n, t] {
        Arrays& a = arraysOf(n);
        t.plainLoop(kMatrix, a.src, a.dst, n);
      });
    }
  }
  // Static, so the capture lists need not name them. Both meshes have the same point count, so
  // after the first call resize changes nothing inside the timed loops.
  static std::vector<ku::float3> normalsOut;
  static std::vector<ku::float4> tangentsOut;
  for (bool shuffled : {false, true}) {
    const std::string order = shuffled ? "shuffled" : "grid";
    add("normals/" + order + "/ku", false, [shuffled] {
      const Mesh& m = meshOf(shuffled);
      normalsOut.resize(m.points.size());
      ku::simd::generateNormals(normalsOut.data(), m.points.data(), m.indices.data(), m.triangles(),
                                m.numPoints());
    });
    add("normals/" + order + "/plain", false, [shuffled] {
      const Mesh& m = meshOf(shuffled);
      normalsOut.resize(m.points.size());
      plain::generateNormals(normalsOut.data(), m.points.data(), m.indices.data(), m.triangles(),
                             m.numPoints());
    });
    // Tangents have no plain peer; the report sets them beside plain normals instead.
    add("tangents/" + order + "/ku", false, [shuffled] {
      const Mesh& m = meshOf(shuffled);
      tangentsOut.resize(m.points.size());
      ku::simd::generateTangents(tangentsOut.data(), m.points.data(), m.uvs.data(),
                                 m.normals.data(), m.indices.data(), m.triangles(), m.numPoints());
    });
  }
  // Allocate and fill outside the timed loops.
  for (const Size& size : kSizes) arraysOf(size.vectors);
  // Builds both meshes before timing starts, so the first iteration does not pay for construction.
  meshOf(false);
  meshOf(true);
  // Records seconds per iteration by benchmark name; the tables below are computed from these
  // records.
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  // Transforms read 12 and write 12 bytes per vector, as memcpy of the same array does.
  std::printf("\n%-11s %-7s %9s %11s %9s %12s %10s\n", "transform", "size", "ku GB/s", "plain GB/s",
              "ku/plain", "memcpy GB/s", "ku/memcpy");
  for (const Size& size : kSizes) {
    // Each vector is read (12 bytes) and written (12 bytes). At 8192 vectors that is 196608 bytes
    // per iteration.
    const double bytes = 24.0 * size.vectors;
    const double copy = collector.secondsPerIteration(std::string("memcpy/") + size.label);
    for (const char* kernel : {"mulPoints", "mulVectors"}) {
      const std::string base = std::string(kernel) + "/" + size.label;
      const double k = collector.secondsPerIteration(base + "/ku"),
                   p = collector.secondsPerIteration(base + "/plain");
      // A row is skipped if any of its three times is zero or negative.
      if (k <= 0 || p <= 0 || copy <= 0) continue;
      // The ku/plain column is p / k and ku/memcpy is copy / k; values above 1 mean the ku kernel
      // took less time.
      std::printf("%-11s %-7s %9.1f %11.1f %8.2fx %12.1f %9.2fx\n", kernel, size.label,
                  bytes / k / 1e9, bytes / p / 1e9, p / k, bytes / copy / 1e9, copy / k);
    }
  }
  std::printf("\n%-9s %-9s %17s %17s %12s\n", "mesh", "kernel", "ku ms/Mtriangles",
              "plain normals ms", "plain/ku");
  for (bool shuffled : {false, true}) {
    const std::string order = shuffled ? "shuffled" : "grid";
    // Converts seconds per run into milliseconds per million triangles: 1e3 x 1e6 / 999698, a
    // factor of about 1000.3.
    const double perM = 1e3 * 1e6 / double(meshOf(shuffled).triangles());
    const double plainNormals = collector.secondsPerIteration("normals/" + order + "/plain");
    for (const char* kernel : {"normals", "tangents"}) {
      const double k = collector.secondsPerIteration(std::string(kernel) + "/" + order + "/ku");
      if (k <= 0 || plainNormals <= 0) continue;
      std::printf("%-9s %-9s %17.2f %17.2f %11.2fx\n", order.c_str(), kernel, k * perM,
                  plainNormals * perM, plainNormals / k);
    }
  }
  return 0;
}
