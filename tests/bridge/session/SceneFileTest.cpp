// The engine's scene-file saves: the raw and the processed save write the format layer's
// document of the scene model (deleted nodes left out, a merged copy) with the engine's info,
// and a failed save reports once and keeps the file that was there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bridge/format/SceneFile.h"
#include "bridge/link/ZelkLinkState.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/session/ZelkSync.h"
#include "platform/TextCodec.h"
#include "tests/bridge/format/SceneDocument.h"
#include "tests/bridge/scene/SceneFixtures.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

using namespace scene_fixtures;

class SceneFile : public ::testing::Test {
protected:
  void SetUp() override {
    sync.setModel(std::make_unique<ExportData>());
    dccPluginInfo().clear();
    folder = std::filesystem::temp_directory_path() /
             ("zelk_scenefile_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    dccPluginInfo().clear();
    std::filesystem::remove_all(folder);
  }

  std::vector<uint8_t> document() { return sceneDocument(*sync.model()); }

  std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  ZelkSync sync;
  std::filesystem::path folder;
};

// The engine's info is the format layer's with the plug-in text and its material version.
TEST_F(SceneFile, EngineInfoCarriesItsVersionAndThePluginText) {
  sync.setMaterialVersion(MAT_V2);
  sync.model()->textureFolder = std::u16string(u"C:/tex \"x\"");
  dccPluginInfo() = std::u16string(u"\u00e9");
  EXPECT_EQ(sync.infoJson(*sync.model(), 5), sceneInfoJson(*sync.model(), u"\u00e9", MAT_V2, 5));
}

TEST_F(SceneFile, RawSaveWritesTheDocumentAndLeavesDeletedNodesOut) {
  addOneTriangle(*sync.model());
  const auto expected = document();
  const auto path = folder / "scene.zelkmesh";
  EXPECT_EQ(sync.saveRawToFile(path.u16string()), 1);
  EXPECT_EQ(fileBytes(path), expected);

  // A deleted node's instance is left out; the model keeps it until a live send.
  sync.markDeleted(sync.model()->instances[0].get());
  EXPECT_EQ(sync.saveRawToFile(path.u16string()), 1);
  const auto saved = fileBytes(path);
  EXPECT_EQ(sync.model()->instances.size(), 1u);
  EXPECT_EQ(saved.size(), expected.size() - 80);  // one instance record fewer
}

TEST_F(SceneFile, ProcessedSaveMergesACopyAndKeepsTheModel) {
  ExportData& model = *sync.model();
  model.materials.insert(u"M", std::make_shared<Material>(u"M", u"<m/>"));
  for (const char16_t* name : {u"a", u"b"}) {
    ASSERT_NE(
        model.addMesh(name, std::vector<float>(9, 1.0f), {}, std::vector<float>(6), {}, {0, 1, 2}),
        nullptr);
    ASSERT_NE(model.addInstance(name, u"M", kIdentityTransform, u""), nullptr);
  }
  const auto path = folder / "processed.zelkmesh";
  EXPECT_EQ(sync.saveProcessedToFile(path.u16string()), 1);
  const auto bytes = fileBytes(path);
  // The instance count follows the header, the info string and the one material record.
  const std::size_t instanceCountAt = 8 + 2 * sync.infoJson(model, 2).size() + 4 + 18;
  ASSERT_GT(bytes.size(), instanceCountAt);
  EXPECT_EQ(bytes[instanceCountAt], 1);
  EXPECT_EQ(model.instances.size(), 2u);
  EXPECT_EQ(model.meshes.size(), 2u);

  // The merged copy holds the merged mesh and both source meshes.
  ByteRecorder recorder;
  ExportData copy = model;
  mergeByMaterial(copy);
  sync.writeExportData(copy, recorder.writer());
  EXPECT_EQ(copy.meshes.size(), 3u);
  EXPECT_EQ(recorder.bytes, bytes);
}

// Each failed save says so in exactly one line, naming the target and the cause.
TEST_F(SceneFile, SaveThatCannotOpenWritesNothing) {
  // A fifo nobody reads would block a plain open, and the host with it.
  const auto fifo = folder / "pipe.zelkmesh";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::u16string path;
    std::string shown, cause;  // the path as the line shows it
  } cases[] = {{u"", "", "not a usable path"},
               {(folder / "missing" / "x.zelkmesh").u16string(),
                (folder / "missing" / "x.zelkmesh"), "No such file or directory"},
               {folder.u16string(), folder, "Is a directory"},
               {std::u16string(u"a\0b", 3), "a\\x00b", "not a usable path"},
               {fifo.u16string(), fifo, "No such device or address"}};
  for (const auto& [path, shown, cause] : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(sync.saveRawToFile(path), 0);
    EXPECT_EQ(sync.saveProcessedToFile(path), 0);
    const std::string line = "write scene file fail! " + shown + ": " + cause + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  EXPECT_FALSE(std::filesystem::exists("a"));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(SceneFile, FailedWriteKeepsThePreviousFileAndNeverRemovesADevice) {
  addOneTriangle(*sync.model());
  // /dev/full accepts the open and fails the writes; it must stay where it is.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(sync.saveRawToFile(u"/dev/full"), 0);
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  }
  // A file-size limit makes the writes fail part-way: no short file appears, and a file that
  // was there keeps its content. In a child, so that the limit stays there.
  const auto fresh = folder / "short.zelkmesh";
  const auto previous = folder / "previous.zelkmesh";
  zelktest::writeFile(previous, "the previous good file");
  const int result = zelktest::runInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit small{100, 100};
    setrlimit(RLIMIT_FSIZE, &small);
    return sync.saveRawToFile(fresh.u16string()) == 0 &&
                   sync.saveProcessedToFile(previous.u16string()) == 0
               ? 0
               : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(zelktest::readFile(previous), "the previous good file");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file left behind";
}

}  // namespace
