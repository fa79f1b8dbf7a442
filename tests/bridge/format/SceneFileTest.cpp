// Wire primitives, records, the scene document, its info JSON, the writers and the raw save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/material/Material.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/format/WirePrimitives.h"
#include "bridge/link/ZelkLinkState.h"
#include "bridge/session/ZelkSync.h"
#include "platform/TextCodec.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

// Collects the bytes and the length of every writer call.
struct Recorder {
  std::vector<uint8_t> bytes;
  std::vector<std::size_t> calls;
  ByteWriter writer() {
    return [this](const void* data, std::size_t length) {
      const auto* p = static_cast<const uint8_t*>(data);
      bytes.insert(bytes.end(), p, p + length);
      calls.push_back(length);
    };
  }
};

Transform identity() {
  Transform t{};
  t[0] = t[5] = t[10] = t[15] = 1.0f;
  return t;
}

std::vector<uint8_t> utf16le(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t unit : text) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return out;
}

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

  // Material "M" (xml "<m/>"), a one-triangle mesh "n_M" and one identity instance of it.
  void addOneTriangle() {
    ExportData& model = *sync.model();
    model.materials.insert(u"M", std::make_shared<Material>(u"M", u"<m/>"));
    ASSERT_NE(model.addMesh(u"n_M", std::vector<float>(9, 1.0f), std::vector<float>(9, 0.5f),
                            std::vector<float>(6, 0.25f), {}, {0, 1, 2}),
              nullptr);
    ASSERT_NE(model.addInstance(u"n_M", u"M", identity(), u""), nullptr);
  }

  std::vector<uint8_t> document() {
    Recorder recorder;
    sync.writeExportData(*sync.model(), recorder.writer());
    return recorder.bytes;
  }

  std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  ZelkSync sync;
  std::filesystem::path folder;
};

TEST(WirePrimitives, ByteLayoutAndOneBlockPerPart) {
  Recorder r;
  writeString(u"ab", r.writer());
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{2, 0, 0, 0, 0x61, 0, 0x62, 0}));
  EXPECT_EQ(r.calls, (std::vector<std::size_t>{4, 4}));

  Recorder empty;
  writeString(u"", empty.writer());
  EXPECT_EQ(empty.bytes, (std::vector<uint8_t>{0, 0, 0, 0}));

  Recorder smiley;  // a character outside the BMP counts two units
  writeString(u"\U0001F600", smiley.writer());
  EXPECT_EQ(smiley.bytes[0], 2);

  Recorder numbers;
  writeInt(-2, numbers.writer());
  writeFloatArray({1.0f, -2.5f}, numbers.writer());
  const std::vector<uint8_t> expected{0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 0,    0,
                                      0,    0,    0x80, 0x3F, 0, 0, 0x20, 0xC0};
  EXPECT_EQ(numbers.bytes, expected);
  EXPECT_EQ(numbers.calls, (std::vector<std::size_t>{4, 4, 8}));
}

TEST(WirePrimitives, RecordsWriteTheirFieldsInOrder) {
  const Mesh mesh{u"me",
                  std::vector<float>(9, 1.0f),
                  std::vector<float>(9, 2.0f),
                  std::vector<float>(6, 3.0f),
                  {7, 8},
                  {0, 1, 2}};
  Recorder r;
  writeMeshRecord(mesh, r.writer());
  // name, positions, normals, uvs, extra, indices: each count first, then one block.
  EXPECT_EQ(r.calls, (std::vector<std::size_t>{4, 4, 4, 36, 4, 36, 4, 24, 4, 2, 4, 12}));
  EXPECT_EQ(r.bytes.size(), 4u + 4 + 40 + 40 + 28 + 6 + 16);

  Material material(u"M", u"<m/>");
  Instance instance{&material, const_cast<Mesh*>(&mesh), identity(), u"/p"};
  Recorder i;
  writeInstanceRecord(instance, i.writer());
  // mesh name first, then the material's name, then 64 transform bytes (the path is not sent)
  std::vector<uint8_t> head{2, 0, 0, 0, 'm', 0, 'e', 0, 1, 0, 0, 0, 'M', 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), i.bytes.begin()));
  ASSERT_EQ(i.bytes.size(), head.size() + 64);
  float m0, m15;
  std::memcpy(&m0, &i.bytes[head.size()], 4);
  std::memcpy(&m15, &i.bytes[head.size() + 60], 4);
  EXPECT_EQ(m0, 1.0f);
  EXPECT_EQ(m15, 1.0f);

  Recorder mat;
  writeMaterialRecord(material, mat.writer());
  EXPECT_EQ(mat.bytes.size(), 18u);
}

TEST(WirePrimitives, CountsBeyondInt32AreRefused) {
  EXPECT_EQ(wireCount(0x7FFFFFFF), 0x7FFFFFFF);
  EXPECT_THROW(wireCount(std::size_t{0x80000000}), std::length_error);
}

TEST_F(SceneFile, EmptyModelIsHeaderInfoAndThreeZeroCounts) {
  const std::u16string json =
      u"{\"dccPluginInfo\":\"\",\"materialVersion\":1,\"textureFolder\":\"\",\"triangleCount\":0}";
  EXPECT_EQ(sync.infoJson(*sync.model(), 0), json);
  std::vector<uint8_t> expected{11, 0, 0, 0, 77, 0, 0, 0};
  const auto units = utf16le(json);
  expected.insert(expected.end(), units.begin(), units.end());
  expected.insert(expected.end(), 12, 0);
  EXPECT_EQ(document(), expected);
  EXPECT_EQ(expected.size(), 174u);
}

TEST_F(SceneFile, InfoJsonCarriesVersionFolderAndPluginText) {
  sync.setMaterialVersion(MAT_V2);
  sync.model()->textureFolder = std::u16string(u"C:/tex \"x\"");
  dccPluginInfo() = std::u16string(u"\u00e9");
  EXPECT_EQ(sync.infoJson(*sync.model(), 5),
            u"{\"dccPluginInfo\":\"\u00e9\",\"materialVersion\":2,"
            u"\"textureFolder\":\"C:/tex \\\"x\\\"\",\"triangleCount\":5}");
  // A lone surrogate cannot break the printer: it becomes U+FFFD.
  sync.model()->textureFolder = std::u16string{char16_t(0xD800)};
  EXPECT_NE(sync.infoJson(*sync.model(), 0).find(u"\uFFFD"), std::u16string::npos);
}

TEST_F(SceneFile, OneTriangleDocumentHasItsGoldenSize) {
  addOneTriangle();
  const auto bytes = document();
  EXPECT_EQ(bytes.size(), 410u);
  // info (JSON of 77 units with triangleCount 1) ends at 8 + 154; then the material count
  EXPECT_EQ(bytes[162], 1);
}

TEST_F(SceneFile, TriangleCountSumsWholeTrianglesPerInstance) {
  addOneTriangle();
  ExportData& model = *sync.model();
  Mesh* mesh = model.mesh(u"n_M");
  mesh->indices = {0, 1, 2, 0, 1, 2, 0};  // 7 indices: 2 whole triangles
  model.addInstance(u"n_M", u"M", identity(), u"");
  EXPECT_EQ(ZelkSync::triangleCount(model), 4u);
}

TEST_F(SceneFile, ShareMemWriterAdvancesTheCursorAndNeverPassesTheEnd) {
  std::vector<uint8_t> block(10, 0xAA);
  uint8_t* cursor = block.data();
  const ByteWriter writer = ZelkSync::toShareMem(cursor, block.data() + block.size());
  writeString(u"ab", writer);
  EXPECT_EQ(cursor, block.data() + 8);
  EXPECT_THROW(writeInt(7, writer), std::length_error);
  EXPECT_EQ(cursor, block.data() + 8);
  EXPECT_EQ(block[8], 0xAA);  // nothing copied past what fits
}

TEST_F(SceneFile, RawSaveWritesTheDocumentAndLeavesDeletedNodesOut) {
  addOneTriangle();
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
    ASSERT_NE(model.addInstance(name, u"M", identity(), u""), nullptr);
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
  Recorder recorder;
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
  const std::pair<std::u16string, std::string> cases[] = {
      {u"", "not a usable path"},
      {(folder / "missing" / "x.zelkmesh").u16string(), "No such file or directory"},
      {folder.u16string(), "Is a directory"},
      {std::u16string(u"a\0b", 3), "not a usable path"},
      {fifo.u16string(), "No such device or address"}};
  for (const auto& [path, cause] : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(sync.saveRawToFile(path), 0);
    EXPECT_EQ(sync.saveProcessedToFile(path), 0);
    const std::string line =
        "write scene file fail! " + platform::utf16ToUtf8(path) + ": " + cause + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  EXPECT_FALSE(std::filesystem::exists("a"));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(SceneFile, FailedWriteKeepsThePreviousFileAndNeverRemovesADevice) {
  addOneTriangle();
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

TEST_F(SceneFile, AddingAPlainMaterialAgainReplacesItsXml) {
  ExportData& model = *sync.model();
  sync.putPlainMaterial(u"a/b", u"<one/>");
  sync.putPlainMaterial(u"a@b", u"<two/>");
  ASSERT_EQ(model.materials.size(), 1u);
  EXPECT_EQ(model.material(u"a@b")->xml(), u"<two/>");
  // A template material keeps its own XML.
  model.addZelkMaterial(u"t");
  const std::u16string templated = model.material(u"t")->xml();
  sync.putPlainMaterial(u"t", u"<plain/>");
  EXPECT_EQ(model.material(u"t")->xml(), templated);
}

}  // namespace
