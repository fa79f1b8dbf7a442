// The project package zip (libzip, deflate level 9) against Info-ZIP's `zip -9 -r` on the
// same folder: a mesh-like scene file, incompressible textures and a material XML.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/BenchRatio.h"
#include "bench/RunTool.h"
#include "bridge/format/ZipFolder.h"
#include "platform/NativePath.h"

namespace {

namespace fs = std::filesystem;

struct Workspace {
  fs::path root, folder;
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "zelk-zipbench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    folder = root / "package";
    fs::create_directories(folder / "textures");
    std::mt19937 random(7);
    // Scene file: float triangles with shared structure, as a .zelkmesh holds (16 MB).
    std::vector<float> mesh(4 << 20);
    for (std::size_t i = 0; i < mesh.size(); ++i)
      mesh[i] = static_cast<float>((i / 9) % 1000) * 0.01f + static_cast<float>(i % 3);
    write(folder / "1.zelkmesh", mesh.data(), mesh.size() * sizeof(float));
    // Textures: already-compressed images look like random bytes (4 × 2 MB).
    std::vector<std::uint32_t> noise(512 << 10);
    for (int t = 0; t < 4; ++t) {
      for (auto& v : noise) v = random();
      std::string name = "t";
      name += std::to_string(t);
      write(folder / "textures" / (name + ".png"), noise.data(), noise.size() * 4);
    }
    std::string xml;
    for (int m = 0; m < 4000; ++m) {
      xml.append("<Material name=\"m")
          .append(std::to_string(m))
          .append("\"><Roughness>0.5</Roughness></Material>\r\n");
    }
    write(folder / "zelkmaterial.xml", xml.data(), xml.size());
  }
  ~Workspace() { fs::remove_all(root); }
  static void write(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void BM_zipFolder(benchmark::State& state) {
  const auto& w = workspace();
  const std::u16string folder = platform::fromNativePath(w.folder);
  const std::u16string zip = platform::fromNativePath(w.root / "ours.zip");
  for (auto _ : state) {
    if (!zipFolder(folder, zip)) state.SkipWithError("zipFolder failed");
  }
  state.counters["zip_MB"] = static_cast<double>(fs::file_size(w.root / "ours.zip")) / 1e6;
}

void BM_zip9(benchmark::State& state) {
  const auto& w = workspace();
  const fs::path zip = w.root / "peer.zip";
  for (auto _ : state) {
    fs::remove(zip);  // zip -r would otherwise update the old archive
    if (!zelkbench::runTool({"/usr/bin/zip", "-9", "-r", "-q", zip.string(), "."}, w.folder)) {
      state.SkipWithError("zip -9 failed");
    }
  }
  state.counters["zip_MB"] = static_cast<double>(fs::file_size(zip)) / 1e6;
}

BENCHMARK(BM_zipFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_zip9)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return zelkbench::runWithRatios(argc, argv,
                                  {{"BM_zipFolder/iterations:3", "BM_zip9/iterations:3"}});
}
