// The project package zip (libzip, deflate level 9) against Info-ZIP's `zip -9 -r` on the
// same folder: a mesh-like scene file, incompressible textures and a material XML.
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/BenchFiles.h"
#include "bench/BenchRatio.h"
#include "bench/RunTool.h"
#include "bridge/format/ZipFolder.h"
#include "platform/NativePath.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// The folder to zip, inside a private temporary folder that goes with the workspace.
struct Workspace {
  zelktest::ScratchFolder root;
  fs::path folder = root / "package";
  bool ready = false;  // every file written

  Workspace() {
    std::error_code error;
    if (!fs::create_directories(folder / "textures", error)) return;
    std::mt19937 random(7);
    // Scene file: float triangles with shared structure, as a .zelkmesh holds (16 MB).
    std::vector<float> mesh(4 << 20);
    for (std::size_t i = 0; i < mesh.size(); ++i)
      mesh[i] = static_cast<float>((i / 9) % 1000) * 0.01f + static_cast<float>(i % 3);
    bool written = write(folder / "1.zelkmesh", mesh.data(), mesh.size() * sizeof(float));
    // Textures: already-compressed images look like random bytes (4 × 2 MB).
    std::vector<std::uint32_t> noise(512 << 10);
    for (int t = 0; t < 4; ++t) {
      for (auto& v : noise) v = random();
      std::string name = "t";
      name += std::to_string(t);
      written =
          write(folder / "textures" / (name + ".png"), noise.data(), noise.size() * 4) && written;
    }
    std::string xml;
    for (int m = 0; m < 4000; ++m) {
      xml.append("<Material name=\"m")
          .append(std::to_string(m))
          .append("\"><Roughness>0.5</Roughness></Material>\r\n");
    }
    ready = write(folder / "zelkmaterial.xml", xml.data(), xml.size()) && written;
  }
  static bool write(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return !out.fail();
  }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

// False, with the run skipped, when the workspace could not be made.
bool ready(benchmark::State& state, const Workspace& w) {
  if (!w.ready) state.SkipWithError("the folder to zip could not be made");
  return w.ready;
}

void BM_zipFolder(benchmark::State& state) {
  const auto& w = workspace();
  if (!ready(state, w)) return;
  const std::u16string folder = platform::fromNativePath(w.folder);
  const std::u16string zip = platform::fromNativePath(w.root / "ours.zip");
  for (auto _ : state) {
    if (!zipFolder(folder, zip)) state.SkipWithError("zipFolder failed");
  }
  state.counters["zip_MB"] = zelkbench::megabytes(w.root / "ours.zip");
}

void BM_zip9(benchmark::State& state) {
  const auto& w = workspace();
  if (!ready(state, w)) return;
  const fs::path zip = w.root / "peer.zip";
  for (auto _ : state) {
    fs::remove(zip);  // zip -r would otherwise update the old archive
    if (!zelkbench::runTool({"/usr/bin/zip", "-9", "-r", "-q", zip.string(), "."}, w.folder)) {
      state.SkipWithError("zip -9 failed");
    }
  }
  state.counters["zip_MB"] = zelkbench::megabytes(zip);
}

BENCHMARK(BM_zipFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_zip9)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return zelkbench::runWithRatios(argc, argv,
                                  {{"BM_zipFolder/iterations:3", "BM_zip9/iterations:3"}});
}
