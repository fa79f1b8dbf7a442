// The scene's wire form byte for byte: the empty scene, the set message around it, the two
// info records, and the order of the sections.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "kv/entity/Transform.h"
#include "kv/mesh/Mesh.h"
#include "kv/scene/InstanceInfo.h"
#include "kv/scene/PropertyInfo.h"
#include "kv/scene/Scene.h"
#include "kv/scene/SetMessage.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

using namespace kvtest;

// The serialized default scene, 20 bytes: an eight-byte hash of zero, section flags of 1, a zero
// word and the float 1.0. The tests below reuse it as the tail of larger wires.
const std::string kEmptyScene = hex("00000000 00000000 01000000 00000000 0000803F");

TEST(SceneGolden, EmptySceneAndDefaultSetMessage) {
  auto scene = kv::Scene::create();
  EXPECT_EQ(bytesOf([&](std::ostream& out) { scene->serialize(out); }), kEmptyScene);
  // serialize fills in sectionFlags. Bit 0x1 stays set even when every list is empty, while a
  // freshly created scene still holds 0.
  EXPECT_EQ(scene->sectionFlags, 1u);

  kv::SetMessage message;
  // A default SetMessage writes the 20-byte message header, directly followed by its scene. Here
  // that scene is the empty one, so a default message carries an empty scene rather than none.
  EXPECT_EQ(bytesOf([&](std::ostream& out) { message.serialize(out); }),
            hex("7E000000 FFFFFFFF 00000000 00000000 00000000") + kEmptyScene);
}

// An InstanceInfo writes two zero words, a transform count and then the raw matrices. With two 4x4
// float matrices that comes to 12 + 2 × 64 = 140 bytes.
TEST(SceneGolden, InfoRecords) {
  auto instance = kv::InstanceInfo::create();
  instance->transforms.resizeDiscard(2);
  // Matrix i row r holds i + r, so the two matrices differ and a swapped or dropped matrix would
  // change the bytes.
  for (size_t i = 0; i < 2; ++i) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) instance->transforms.mutableData()[i].m[r][c] = float(i + r);
    }
  }
  const std::string instanceWire = bytesOf([&](std::ostream& out) { instance->serialize(out); });
  EXPECT_EQ(instanceWire.size(), 140u);
  EXPECT_EQ(instanceWire.substr(0, 12), hex("00000000 00000000 02000000"));
  // The matrices go out as their raw memory, with no per-element encoding after the count.
  EXPECT_EQ(instanceWire.substr(12),
            std::string(reinterpret_cast<const char*>(instance->transforms.data()), 128));

  // Taken from the pool directly and handed back through releaser when the last pointer goes. The
  // assignment below clears whatever a previous user left in it.
  std::shared_ptr<kv::PropertyInfo> empty(kv::Pool<kv::PropertyInfo>::instance().acquire(),
                                          kv::releaser<kv::PropertyInfo>{});
  *empty = kv::PropertyInfo();
  // Nine zero fields, 44 bytes: two ints, the counts of stringB and stringA, two 8-byte values,
  // the data blob's count, and the counts of stringC and stringD.
  EXPECT_EQ(bytesOf([&](std::ostream& out) { empty->serialize(out); }),
            hex("00000000 00000000 00000000 00000000 0000000000000000 0000000000000000"
                "00000000 00000000 00000000"));

  // stringB goes before stringA: distinct values show the order.
  auto property = kv::PropertyInfo::create();
  *property = kv::PropertyInfo();  // a reused info keeps its last values
  property->intA = 1;
  property->intB = -2;
  property->stringA = std::string(1, 'A');  // a one-byte literal trips a g++ 12 warning
  property->stringB = "bb";
  property->stringC = "ccccc";
  property->stringD = "";
  std::memcpy(property->valueA, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  std::memcpy(property->valueB, "\x11\x12\x13\x14\x15\x16\x17\x18", 8);
  property->data.append(reinterpret_cast<const uint8_t*>("\xAA\xBB\xCC"), 3);
  // Each string is a byte count, then its bytes zero-padded to four: "bb" takes 4 and "ccccc"
  // takes 8. The three-byte blob likewise gets one padding byte, and the empty stringD is only its
  // zero count.
  EXPECT_EQ(bytesOf([&](std::ostream& out) { property->serialize(out); }),
            hex("01000000 FEFFFFFF 02000000 62620000 01000000 41000000"
                "0102030405060708 1112131415161718 03000000 AABBCC00"
                "05000000 63636363 63000000 00000000"));
}

// Each section is a count followed by the objects.
TEST(SceneGolden, InstanceMeshesPrecedePropertyInfos) {
  auto scene = kv::Scene::create();
  auto mesh = kv::Mesh::create();
  mesh->path = "/m";
  mesh->setupDataFlags();
  scene->instanceMeshes.push_back(mesh);
  auto info = kv::PropertyInfo::create();
  *info = kv::PropertyInfo();
  info->intA = 0x55;
  scene->propertyInfos.push_back(info);

  const std::string meshWire = bytesOf([&](std::ostream& out) { mesh->serialize(out); });
  const std::string infoWire = bytesOf([&](std::ostream& out) { info->serialize(out); });
  const std::string wire = bytesOf([&](std::ostream& out) { scene->serialize(out); });
  // 0x61 is the always-set 0x1, plus 0x20 for property infos and 0x40 for instance meshes.
  EXPECT_EQ(scene->sectionFlags, 0x61u);
  // The leading eight zero bytes are the scene hash. Infos do not enter it, so this mesh with only
  // a path set must contribute zero.
  EXPECT_EQ(wire, std::string(8, '\0') + hex("61000000 00000000 0000803F 01000000") + meshWire +
                      hex("01000000") + infoWire);
}

}  // namespace
