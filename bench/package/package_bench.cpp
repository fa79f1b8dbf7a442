// A whole project package (scene file written, textures copied, material file, info file,
// zip) of a 1-million-triangle scene with 20 textures, beside zipping the same folder with
// Info-ZIP's `zip -9 -r` and with Python's zipfile at level 9.
//
//     build/bench/package/bench_package
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchRatio.h"
#include "bench/RunTool.h"
#include "bridge/base/FileOps.h"
#include "bridge/material/Material.h"
#include "bridge/session/ProjectPackage.h"
#include "bridge/material/ZelkMaterial.h"
#include "bridge/session/ZelkSync.h"
#include "platform/NativePath.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMeshes = 10;
const int kTrianglesPerMesh = zelkbench::smokeOr(100000, 1000);  // 1 million in all
constexpr int kTextures = 20;
const std::size_t kTextureBytes = zelkbench::smokeOr<std::size_t>(2 << 20, 4 << 10);

std::u16string u16(const fs::path& path) { return platform::fromNativePath(path); }

// Python's zipfile at level 9 over the current folder, entries named as the package names them.
const char* const kPythonZip = R"PY(
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, dirs, files in os.walk("."):
        dirs.sort()
        for name in sorted(dirs + files):
            z.write(os.path.join(folder, name), os.path.relpath(os.path.join(folder, name)))
)PY";

// A terrain patch as a host hands it over: three own vertices per triangle (smooth heights,
// normals and grid UVs), indices counting up.
void addTerrain(ExportData& model, int index) {
  constexpr int kColumns = 250;
  std::vector<float> positions, normals, uvs;
  std::vector<int32_t> indices;
  positions.reserve(9 * kTrianglesPerMesh);
  normals.reserve(9 * kTrianglesPerMesh);
  uvs.reserve(6 * kTrianglesPerMesh);
  auto vertex = [&](int row, int column) {
    const float x = 0.1f * static_cast<float>(column),
                z = 0.1f * static_cast<float>(row + index * 1000);
    const float y = std::sin(x * 0.7f) * std::cos(z * 0.3f);
    const float nx = -0.7f * std::cos(x * 0.7f) * std::cos(z * 0.3f),
                nz = 0.3f * std::sin(x * 0.7f) * std::sin(z * 0.3f);
    const float length = std::sqrt(nx * nx + 1.0f + nz * nz);
    positions.insert(positions.end(), {x, y, z});
    normals.insert(normals.end(), {nx / length, 1.0f / length, nz / length});
    uvs.insert(uvs.end(),
               {static_cast<float>(column) / kColumns, static_cast<float>(row) / 200.0f});
  };
  for (int quad = 0; quad < kTrianglesPerMesh / 2; ++quad) {
    const int row = quad / kColumns, column = quad % kColumns;
    for (const auto& [r, c] : {std::pair{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}})
      vertex(row + r, column + c);
  }
  for (int i = 0; i < 3 * kTrianglesPerMesh; ++i) indices.push_back(i);
  const std::u16string name = u"terrain" + std::u16string(1, static_cast<char16_t>(u'A' + index));
  model.addMesh(name, std::move(positions), std::move(normals), std::move(uvs), {},
                std::move(indices));
  Transform identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  model.addInstance(name, u"ground" + std::u16string(1, static_cast<char16_t>(u'A' + index % 4)),
                    identity, u"/world/" + name);
}

// The scene, its source textures and the folder a package holds, inside a private temporary
// folder that goes with the workspace.
struct Workspace {
  zelktest::ScratchFolder scratch;
  const fs::path root = scratch.path();
  ZelkSync engine;
  bool ready = false;  // every file written

  Workspace() {
    std::error_code error;
    if (!fs::create_directories(root / "src", error)) return;
    engine.setModel(std::make_unique<ExportData>());
    engine.setMaterialVersion(MAT_V2);
    // Textures: already-compressed images look like random bytes.
    std::mt19937 random(5);
    std::vector<std::uint32_t> noise(kTextureBytes / 4);
    for (int m = 0; m < 4; ++m) {
      ZelkMaterial* material = engine.model()->addZelkMaterial(
          u"ground" + std::u16string(1, static_cast<char16_t>(u'A' + m)));
      material->setFloatProperty(u"Roughness", 0.5f);
      for (int t = m; t < kTextures; t += 4) {
        for (auto& v : noise) v = random();
        const fs::path file = root / "src" / ("texture" + std::to_string(t) + ".png");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(noise.data()), kTextureBytes);
        const std::u16string text = u16(file);
        material->setStringProperty(u"Map" + std::u16string(1, static_cast<char16_t>(u'0' + t / 4)),
                                    text.c_str(), text.size() + 1);
      }
    }
    for (int m = 0; m < kMeshes; ++m) addTerrain(*engine.model(), m);
    // The folder a package holds, for the peers to zip.
    const fs::path packaged = root / "folder";
    std::ofstream script(root / "zip.py");
    script << kPythonZip;
    script.close();
    ready = createFolderTree(u16(packaged / "textures")) &&
            engine.copyMaterialTextures(u16(packaged / "textures")) &&
            engine.saveRawToFile(u16(packaged / "1.zelkmesh")) == 1 &&
            engine.saveMaterialToFile(u16(packaged / "zelkmaterial.xml")) &&
            engine.savePackageInfo(u16(packaged / "info.json")).empty() && !script.fail();
  }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

// The workspace, or null with the run skipped when it could not be made.
Workspace* ready(benchmark::State& state) {
  Workspace& w = workspace();
  if (w.ready) return &w;
  state.SkipWithError("the scene and its folder could not be made");
  return nullptr;
}

void BM_saveToZelka(benchmark::State& state) {
  Workspace* made = ready(state);
  if (!made) return;
  Workspace& w = *made;
  const fs::path target = w.root / "package.zip";
  for (auto _ : state) {
    if (!saveToZelka(w.engine, u16(target), false)) state.SkipWithError("saveToZelka failed");
  }
  state.counters["zip_MB"] = zelkbench::megabytes(target);
}

void BM_zip9(benchmark::State& state) {
  Workspace* made = ready(state);
  if (!made) return;
  Workspace& w = *made;
  const fs::path target = w.root / "zip9.zip";
  for (auto _ : state) {
    fs::remove(target);  // zip -r would otherwise update the old archive
    if (!zelkbench::runTool({"/usr/bin/zip", "-9", "-r", "-q", target.string(), "."},
                            w.root / "folder")) {
      state.SkipWithError("zip -9 failed");
    }
  }
  state.counters["zip_MB"] = zelkbench::megabytes(target);
}

void BM_pythonZipfile9(benchmark::State& state) {
  Workspace* made = ready(state);
  if (!made) return;
  Workspace& w = *made;
  const fs::path target = w.root / "python.zip";
  for (auto _ : state) {
    if (!zelkbench::runTool({"/usr/bin/python3", (w.root / "zip.py").string(), target.string()},
                            w.root / "folder")) {
      state.SkipWithError("python zipfile failed");
    }
  }
  state.counters["zip_MB"] = zelkbench::megabytes(target);
}

BENCHMARK(BM_saveToZelka)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_zip9)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_pythonZipfile9)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zelkbench::runWithRatios(
      argc, argv,
      {{"BM_saveToZelka/iterations:3/real_time", "BM_zip9/iterations:3/real_time"},
       {"BM_saveToZelka/iterations:3/real_time", "BM_pythonZipfile9/iterations:3/real_time"}});
}
