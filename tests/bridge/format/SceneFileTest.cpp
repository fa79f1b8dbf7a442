// Wire primitives, records, the scene document and its info JSON.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/format/SceneFile.h"
#include "bridge/format/WirePrimitives.h"
#include "bridge/material/Material.h"
#include "tests/bridge/format/SceneDocument.h"
#include "tests/bridge/scene/SceneFixtures.h"

namespace {

using namespace scene_fixtures;

// Encodes each unit low byte first, matching what writeString emits: u"ab" gives 61 00 62 00.
std::vector<uint8_t> utf16le(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t unit : text) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return out;
}

// Each test gets a fresh, empty ExportData.
class SceneFile : public ::testing::Test {
protected:
  ExportData model;
};

TEST(WirePrimitives, ByteLayoutAndOneBlockPerPart) {
  ByteRecorder r;
  writeString(u"ab", r.writer());
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{2, 0, 0, 0, 0x61, 0, 0x62, 0}));
  // The recorder logs one write call per part: the 4-byte unit count, then both units in one
  // 4-byte block.
  EXPECT_EQ(r.calls, (std::vector<std::size_t>{4, 4}));

  ByteRecorder empty;
  writeString(u"", empty.writer());
  EXPECT_EQ(empty.bytes, (std::vector<uint8_t>{0, 0, 0, 0}));

  ByteRecorder smiley;  // a character outside the BMP counts two units
  writeString(u"\U0001F600", smiley.writer());
  // The count is in UTF-16 units, so one character made of a surrogate pair gives a count of 2.
  EXPECT_EQ(smiley.bytes[0], 2);

  ByteRecorder numbers;
  writeInt(-2, numbers.writer());
  writeFloatArray({1.0f, -2.5f}, numbers.writer());
  const std::vector<uint8_t> expected{0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 0,    0,
                                      0,    0,    0x80, 0x3F, 0, 0, 0x20, 0xC0};
  EXPECT_EQ(numbers.bytes, expected);
  // writeInt is one 4-byte write; the array's count comes before its two floats, which go out in
  // one 8-byte block.
  EXPECT_EQ(numbers.calls, (std::vector<std::size_t>{4, 4, 8}));
}

TEST(WirePrimitives, RecordsWriteTheirFieldsInOrder) {
  const Mesh mesh{u"me",
                  std::vector<float>(9, 1.0f),
                  std::vector<float>(9, 2.0f),
                  std::vector<float>(6, 3.0f),
                  {7, 8},
                  {0, 1, 2}};
  ByteRecorder r;
  writeMeshRecord(mesh, r.writer());
  // name, positions, normals, uvs, extra, indices: each count first, then one block.
  EXPECT_EQ(r.calls, (std::vector<std::size_t>{4, 4, 4, 36, 4, 36, 4, 24, 4, 2, 4, 12}));
  // Name 4+4, positions 4+36, normals 4+36, uvs 4+24, extra 4+2, indices 4+12: 138 bytes in all.
  EXPECT_EQ(r.bytes.size(), 4u + 4 + 40 + 40 + 28 + 6 + 16);

  Material material(u"M", u"<m/>");
  Instance instance{&material, const_cast<Mesh*>(&mesh), kIdentityTransform, u"/p"};
  ByteRecorder i;
  writeInstanceRecord(instance, i.writer());
  // mesh name first, then the material's name, then 64 transform bytes (the path is not sent)
  std::vector<uint8_t> head{2, 0, 0, 0, 'm', 0, 'e', 0, 1, 0, 0, 0, 'M', 0};
  // The head is count 2 with "me" in UTF-16, then count 1 with "M".
  EXPECT_TRUE(std::equal(head.begin(), head.end(), i.bytes.begin()));
  ASSERT_EQ(i.bytes.size(), head.size() + 64);
  float m0, m15;
  // Elements 0 and 15 sit at byte offsets 0 and 60 after the head, and both are 1 in the identity
  // transform.
  std::memcpy(&m0, &i.bytes[head.size()], 4);
  std::memcpy(&m15, &i.bytes[head.size() + 60], 4);
  EXPECT_EQ(m0, 1.0f);
  EXPECT_EQ(m15, 1.0f);

  ByteRecorder mat;
  writeMaterialRecord(material, mat.writer());
  // 18 bytes is the name "M" (4+2) plus the text "<m/>" (4+8).
  EXPECT_EQ(mat.bytes.size(), 18u);
}

TEST(WirePrimitives, CountsBeyondInt32AreRefused) {
  // The largest int32 passes unchanged, and one more throws length_error.
  EXPECT_EQ(wireCount(0x7FFFFFFF), 0x7FFFFFFF);
  EXPECT_THROW(wireCount(std::size_t{0x80000000}), std::length_error);
}

TEST_F(SceneFile, EmptyModelIsHeaderInfoAndThreeZeroCounts) {
  const std::u16string json =
      u"{\"dccPluginInfo\":\"\",\"materialVersion\":1,\"textureFolder\":\"\",\"triangleCount\":0}";
  EXPECT_EQ(sceneInfoJson(model, u"", MAT_V1, 0), json);
  // 77 is the JSON's length in units; after these 8 bytes come its 154 bytes, then 12 zero bytes
  // for the three empty counts, 8+154+12 = 174.
  std::vector<uint8_t> expected{11, 0, 0, 0, 77, 0, 0, 0};
  const auto units = utf16le(json);
  expected.insert(expected.end(), units.begin(), units.end());
  expected.insert(expected.end(), 12, 0);
  EXPECT_EQ(sceneDocument(model), expected);
  EXPECT_EQ(expected.size(), 174u);
}

TEST_F(SceneFile, InfoJsonCarriesVersionFolderAndPluginText) {
  model.textureFolder = std::u16string(u"C:/tex \"x\"");
  // The quotes in the folder are escaped in the JSON, while é passes through as a single unit.
  EXPECT_EQ(sceneInfoJson(model, u"\u00e9", MAT_V2, 5),
            u"{\"dccPluginInfo\":\"\u00e9\",\"materialVersion\":2,"
            u"\"textureFolder\":\"C:/tex \\\"x\\\"\",\"triangleCount\":5}");
  // A lone surrogate cannot break the printer: it becomes U+FFFD.
  model.textureFolder = std::u16string{char16_t(0xD800)};
  EXPECT_NE(sceneInfoJson(model, u"\u00e9", MAT_V2, 0).find(u"\uFFFD"), std::u16string::npos);
}

TEST_F(SceneFile, OneTriangleDocumentHasItsGoldenSize) {
  addOneTriangle(model);
  const auto bytes = sceneDocument(model);
  // 162 = 8 header bytes + 154 bytes of info, so the material count starts there.
  EXPECT_EQ(bytes.size(), 410u);
  // info (JSON of 77 units with triangleCount 1) ends at 8 + 154; then the material count
  EXPECT_EQ(bytes[162], 1);
}

TEST_F(SceneFile, TriangleCountSumsWholeTrianglesPerInstance) {
  addOneTriangle(model);
  Mesh* mesh = model.mesh(u"n_M");
  // Integer division gives 7/3 = 2 triangles, and the leftover index is ignored; with two
  // instances of this mesh the total is 4.
  mesh->indices = {0, 1, 2, 0, 1, 2, 0};  // 7 indices: 2 whole triangles
  model.addInstance(u"n_M", u"M", kIdentityTransform, u"");
  EXPECT_EQ(triangleCount(model), 4u);
}

}  // namespace
