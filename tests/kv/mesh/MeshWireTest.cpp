// Wire form of the mesh: golden bytes with each presence bit, read back through every kind of
// stream; the presence rules; every truncation fails with the one text; a mesh read from a
// memory stream and detached outlives its buffer; the quick hash the writer computes is the
// one the reader computes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/kv/mesh/MeshFixtures.h"

namespace {

using namespace kvtest;

// Float bytes as they appear on the wire, lowest byte first; the names give the float each one
// encodes.
#define F1 "0000803F"
#define F2 "00000040"
#define F3 "00004040"
#define FHALF "0000003F"
#define ZERO "00000000"
// Sixteen floats of a 4x4 identity, row by row. The bones golden expects them as the bind pose of
// a freshly created bone.
#define IDENTITY F1 ZERO ZERO ZERO ZERO F1 ZERO ZERO ZERO ZERO F1 ZERO ZERO ZERO ZERO F1
// Type code, id -1, hostId -1, empty path, transform flags 0.
#define NEW_MESH "04000000 FFFFFFFF FFFFFFFF 00000000 00000000"
// refineFlags 0, settingB 255, settingC 1.
#define DEFAULT_REFINE "00000000 FF000000" F1

// Raw in-memory bytes of the refine identity matrix with only m[0][0] replaced. The goldens expect
// matrices on the wire in exactly this layout, 64 bytes each.
std::string matrixBytes(float first) {
  ku::float4x4 m = kv::MeshRefineSettings::kIdentity;
  m.m[0][0] = first;
  return bytesOf(
      [&](std::ostream& out) { out.write(reinterpret_cast<const char*>(&m), sizeof m); });
}

// One golden case: a label for the trace, a mutation applied to a new mesh, and the bytes expected
// after the common NEW_MESH header.
struct Golden {
  const char* what;
  std::function<void(kv::Mesh&)> fill;
  std::string wire;  // after NEW_MESH
};

// Presence flags are computed after the fill, so they follow the data. Cases that set the marker
// or unchanged bit by hand rely on setupDataFlags keeping them.
std::shared_ptr<kv::Mesh> made(const Golden& golden) {
  auto mesh = kv::Mesh::create();
  golden.fill(*mesh);
  mesh->setupDataFlags();
  return mesh;
}

const std::vector<Golden>& goldens() {
  // Each wire begins with the mesh flags word, lowest byte first; a new mesh sends only that zero
  // word. Arrays go as a 32-bit count followed by their elements, and strings go as a length
  // followed by their bytes padded to four.
  static const std::vector<Golden> cases = {
      {"new mesh: refine defaults are not sent", [](kv::Mesh&) {}, hex(ZERO)},
      {"settingC alone sends the block", [](kv::Mesh& m) { m.refineSettings.settingC = 2; },
       hex("04000000 00000000 FF000000" F2)},
      {"settingB alone sends the block", [](kv::Mesh& m) { m.refineSettings.settingB = 7; },
       hex("04000000 00000000 07000000" F1)},
      {"refine fields in wire order A, D, E",
       [](kv::Mesh& m) {
         // refineFlags goes out as a plain word, so 0x01000402 shows as 02040001. Only A and D are
         // set, and their values follow the B and C words in that order.
         m.refineSettings.refineFlags = 0x2 | 0x400 | 0x1000000;
         m.refineSettings.settingA = 5;
         m.refineSettings.settingD = 6;
       },
       hex("04000000 02040001 FF000000" F1 "05000000 06000000 00007041")},
      {"refine matrices in order A, B, C, then E",
       [](kv::Mesh& m) {
         // These bits show as 0C008800 on the wire. The three matrices follow the B and C words in
         // A, B, C order, 64 bytes each.
         m.refineSettings.refineFlags = 0x4 | 0x8 | 0x80000 | 0x800000;
         m.refineSettings.matrixA.m[0][0] = 2;
         m.refineSettings.matrixB.m[0][0] = 3;
         m.refineSettings.matrixC.m[0][0] = 0.5f;
       },
       hex("04000000 0C008800 FF000000" F1) + matrixBytes(2) + matrixBytes(3) + matrixBytes(0.5f) +
           hex("00007041")},
      {"indices",
       [](kv::Mesh& m) {
         m.indices.append(std::vector<int32_t>{1, 2, 3}.data(), 3);
       },
       hex("08000000 03000000 01000000 02000000 03000000")},
      {"counts", [](kv::Mesh& m) { m.counts.append(std::vector<int32_t>{3}.data(), 1); },
       hex("10000000 01000000 03000000")},
      {"indices go before counts",
       [](kv::Mesh& m) {
         m.counts.append(std::vector<int32_t>{3}.data(), 1);
         // Filled counts first, yet the golden has the indices array first: the writer's order is
         // fixed and does not depend on the order of the fill.
         m.indices.append(std::vector<int32_t>{7}.data(), 1);
       },
       hex("18000000 01000000 07000000 01000000 03000000")},
      {"points",
       [](kv::Mesh& m) {
         const ku::float3 p = {1, 2, 3};
         m.points.append(&p, 1);
       },
       hex("20000000 01000000" F1 F2 F3)},
      {"normals",
       [](kv::Mesh& m) {
         const ku::float3 n = {0, 0, 1};
         m.normals.append(&n, 1);
       },
       hex("40000000 01000000" ZERO ZERO F1)},
      {"tangents",
       [](kv::Mesh& m) {
         const ku::float4 t = {1, 0, 0, -1};
         m.tangents.append(&t, 1);
       },
       hex("80000000 01000000" F1 ZERO ZERO "000080BF")},
      {"colors",
       [](kv::Mesh& m) {
         const ku::float4 c = {1, 2, 3, 0.5f};
         m.colors.append(&c, 1);
       },
       hex("00040000 01000000" F1 F2 F3 FHALF)},
      {"velocities",
       [](kv::Mesh& m) {
         const ku::float3 v = {0.5f, 0, 0};
         m.velocities.append(&v, 1);
       },
       hex("00080000 01000000" FHALF ZERO ZERO)},
      {"material ids keep the marker bit",
       [](kv::Mesh& m) {
         m.materialIds.append(std::vector<int32_t>{9}.data(), 1);
         // The flags word reads 0x3000: the data bit that setupDataFlags sets, plus the marker set
         // by hand, which is kept because materialIds is not empty.
         m.meshFlags |= kv::Mesh::kMaterialMarker;
       },
       hex("00300000 01000000 09000000")},
      {"root bone", [](kv::Mesh& m) { m.rootBone = "/r"; }, hex("00400000 02000000 2F720000")},
      {"bones",
       [](kv::Mesh& m) {
         auto bone = kv::BoneData::create();
         bone->path = "b";
         const float w = 0.5f;
         bone->weights.append(&w, 1);
         // Bone count 1, path "b" padded to a word, the untouched identity bind pose, then a
         // weight array of one 0.5.
         m.bones.push_back(bone);
       },
       hex("00800000 01000000 01000000 62000000" IDENTITY "01000000" FHALF)},
      {"blend shapes, then the refine block a second time",
       [](kv::Mesh& m) {
         // Expected: shape count, name, weight, frame count, frame weight, a points array of one,
         // two empty arrays, and finally a default refine block, even though nothing in the refine
         // settings changed.
         auto shape = kv::BlendShapeData::create();
         shape->name = "s";
         shape->weight = 1;
         auto frame = kv::BlendShapeFrameData::create();
         frame->weight = 0.5f;
         const ku::float3 d = {0, 2, 0};
         frame->points.append(&d, 1);
         shape->frames.push_back(frame);
         m.blendShapes.push_back(shape);
       },
       hex("00000300 01000000 01000000 73000000" F1 "01000000" FHALF "01000000" ZERO F2 ZERO
           "00000000 00000000" DEFAULT_REFINE)},
      {"a frameless first shape does not hide the next one's frames",
       [](kv::Mesh& m) {
         // The empty shape still writes its name, weight and a zero frame count. The shape bit is
         // set because a later shape has a frame.
         auto empty = kv::BlendShapeData::create();
         auto shape = kv::BlendShapeData::create();
         shape->frames.push_back(kv::BlendShapeFrameData::create());
         m.blendShapes = {empty, shape};
       },
       hex("00000300 02000000 00000000" ZERO ZERO "00000000" ZERO "01000000" ZERO
           "00000000 00000000 00000000" DEFAULT_REFINE)},
      {"shapes without frames: only the refine block, once",
       [](kv::Mesh& m) { m.blendShapes.push_back(kv::BlendShapeData::create()); },
       hex("00000200" DEFAULT_REFINE)},
      {"shapes without frames and a changed block: the block twice",
       [](kv::Mesh& m) {
         // Set together, the changed refine bit (0x4) and the second-block bit make the same block
         // appear twice.
         m.blendShapes.push_back(kv::BlendShapeData::create());
         m.refineSettings.settingC = 2;
       },
       hex("04000200 00000000 FF000000" F2 "00000000 FF000000" F2)},
      {"data16",
       [](kv::Mesh& m) {
         const kv::Element16 e = {{1, 2, 3, 4}};
         m.data16.append(&e, 1);
       },
       hex("00000400 01000000 01000000 02000000 03000000 04000000")},
      {"bounds",
       [](kv::Mesh& m) {
         // A center alone is enough to send the bounds: six floats, the center followed by a zero
         // triple.
         m.bounds.center = {1, 2, 3};
       },
       hex("00000800" F1 F2 F3 ZERO ZERO ZERO)},
      {"uv0 and uv7",
       [](kv::Mesh& m) {
         // Only the sets that hold data are sent, in set order; here that is two arrays under the
         // flags word 0x81000000.
         const ku::float2 a = {1, 2}, b = {3, 0.5f};
         m.uv0.append(&a, 1);
         m.uv7.append(&b, 1);
       },
       hex("00000081 01000000" F1 F2 "01000000" F3 FHALF)},
      {"unchanged: nothing after the flags",
       [](kv::Mesh& m) {
         // The counts bit is still set in the flags, but the unchanged bit stops every payload
         // from being written.
         m.counts.append(std::vector<int32_t>{3}.data(), 1);
         m.meshFlags |= kv::Mesh::kUnchanged;
       },
       hex("11000000")},
  };
  return cases;
}

TEST(MeshWire, EveryPresenceBitWritesItsBytesAndReadsThemBack) {
  // Each golden is checked both ways. The writer must produce it, and every stream kind must read
  // it back to the same type, the same bytes and the same hash, stopping exactly at its end.
  for (const Golden& golden : goldens()) {
    SCOPED_TRACE(golden.what);
    std::shared_ptr<kv::Mesh> mesh = made(golden);
    const std::string wire = hex(NEW_MESH) + golden.wire;
    EXPECT_EQ(wireOf(*mesh), wire);
    for (StreamKind kind : kStreamKinds) {
      Input in(kind, wire);
      std::shared_ptr<kv::Entity> back = kv::Entity::create(*in);
      ASSERT_EQ(back->getType(), kv::Entity::kMesh) << name(kind);
      EXPECT_EQ(wireOf(*back), wire) << name(kind);
      EXPECT_EQ(back->hash(), mesh->hash()) << name(kind);
      EXPECT_EQ((*in).peek(), std::char_traits<char>::eof())
          << name(kind) << ": the reader took every byte";
    }
  }
}

TEST(MeshWire, PresenceBitsFollowTheDataAndKeepTheOwnersBits) {
  auto m = kv::Mesh::create();
  // setupDataFlags should clear the marker and kHasPoints here, since there is no data, while
  // keeping 0x1, 0x2, 0x100, 0x200 and 0xF00000. Together those kept bits make the expected
  // 0xF00303.
  m->meshFlags =
      0x1 | 0x2 | 0x100 | 0x200 | 0xF00000 | kv::Mesh::kMaterialMarker | kv::Mesh::kHasPoints;
  m->bounds.center.x = std::numeric_limits<float>::quiet_NaN();          // a NaN box counts as none
  m->refineSettings.settingC = std::numeric_limits<float>::quiet_NaN();  // and a NaN C as 1
  m->setupDataFlags();
  EXPECT_EQ(m->meshFlags, 0xF00303u) << "no data: the marker goes, the carried bits stay";

  // Once materialIds holds data, the marker set again by hand survives, next to the data bit.
  m->materialIds.append(std::vector<int32_t>{1}.data(), 1);
  m->meshFlags |= kv::Mesh::kMaterialMarker;
  m->setupDataFlags();
  EXPECT_EQ(m->meshFlags & 0x3000u, 0x3000u);
}

TEST(MeshWire, ReadingDropsBonesWithoutAPathAndTheSecondBlockWins) {
  auto m = kv::Mesh::create();
  // The middle bone has an empty path. The reader should keep two of the three bones, in their
  // original order.
  for (const char* path : {"/a", "", "/c"}) {
    auto bone = kv::BoneData::create();
    bone->path = path;
    const float w[2] = {0.25f, 0.75f};
    bone->weights.append(w, 2);
    m->bones.push_back(bone);
  }
  m->setupDataFlags();
  std::string wire = wireOf(*m);
  // A block, then a second one with other values: the second is kept.
  m->meshFlags |= kv::Mesh::kHasRefine | kv::Mesh::kHasRefineAgain;
  // With both refine bits forced on, the writer ends the wire with two default blocks.
  std::string twoBlocks = wireOf(*m);
  const std::string second = hex("02000000 09000000" F3 "05000000");
  twoBlocks += second;
  // After `second` is appended, erasing the 12 bytes just before it removes the default second
  // block. That leaves a second block with flag 0x2, settingB 9, settingC 3.0f and settingA 5.
  twoBlocks.erase(twoBlocks.size() - second.size() - 12, 12);  // the default second block
  for (StreamKind kind : kStreamKinds) {
    Input in(kind, wire);
    auto back = std::static_pointer_cast<kv::Mesh>(kv::Entity::create(*in));
    ASSERT_EQ(back->bones.size(), 2u) << name(kind);
    EXPECT_EQ(back->bones[0]->path, "/a");
    EXPECT_EQ(back->bones[1]->path, "/c");
    EXPECT_EQ(back->hash(), m->hash()) << "the writer's hash leaves out the bone the reader drops";

    Input in2(kind, twoBlocks);
    auto both = std::static_pointer_cast<kv::Mesh>(kv::Entity::create(*in2));
    EXPECT_EQ(both->refineSettings.settingB, 9);
    EXPECT_EQ(both->refineSettings.settingC, 3.0f);
    EXPECT_EQ(both->refineSettings.settingA, 5);
  }
}

// The scene writer sums the hashes of its meshes and the reader checks the sum against what
// it read: the two must agree for every mesh that can be written.
TEST(MeshWire, WritersHashIsTheReadersHash) {
  RandomEntities random(11);
  std::vector<std::pair<std::string, std::shared_ptr<kv::Mesh>>> cases;
  // Twenty random meshes with point counts drawn per mesh. The blocks after this loop each build
  // one edge case the random meshes may not reach.
  for (int i = 0; i < 20; ++i)
    cases.push_back({"random " + std::to_string(i), randomMesh(random, 1 + random.count(30))});
  {
    auto m = randomMesh(random, 4);
    auto nameless = kv::BoneData::create();
    const float w[3] = {1, 2, 3};
    nameless->weights.append(w, 3);
    m->bones.insert(m->bones.begin(), nameless);
    m->setupDataFlags();
    cases.push_back({"a bone with an empty path", m});
  }
  {
    auto m = randomMesh(random, 4);
    m->blendShapes.clear();
    m->blendShapes.push_back(kv::BlendShapeData::create());
    m->blendShapes.push_back(kv::BlendShapeData::create());
    m->setupDataFlags();
    cases.push_back({"blend shapes without frames", m});
  }
  {
    auto m = randomMesh(random, 4);
    auto frameless = kv::BlendShapeData::create();
    auto framed = kv::BlendShapeData::create();
    auto frame = kv::BlendShapeFrameData::create();
    random.fill(frame->points, 3, [&] { return random.vec3(); });
    framed->frames.push_back(frame);
    m->blendShapes = {frameless, framed};
    m->setupDataFlags();
    cases.push_back({"a frameless shape before one with frames", m});
  }
  {
    auto m = randomMesh(random, 6);
    auto bone = kv::BoneData::create();
    bone->path = "/rig/b";
    random.fill(bone->weights, 6, [&] { return random.value(); });
    m->bones.push_back(bone);
    m->setupDataFlags();
    auto stripped = std::static_pointer_cast<kv::Mesh>(m->clone(true));
    // The clone matches m in every field, so strip leaves it marked unchanged. It keeps its bone
    // records in memory, and the hashes must still agree.
    ASSERT_TRUE(stripped->strip(*m));
    ASSERT_TRUE(stripped->isUnchanged());
    ASSERT_FALSE(stripped->bones.empty());
    cases.push_back({"a stripped mesh that still holds bones", stripped});
  }
  {
    auto m = randomMesh(random, 5);
    // The points stay in memory but leave the wire. The reader then has none, so the test requires
    // the writer's hash to ignore them as well.
    m->meshFlags &= ~kv::Mesh::kHasPoints;
    cases.push_back({"points held but not sent", m});
  }
  for (const auto& [what, mesh] : cases) {
    const std::string wire = wireOf(*mesh);
    for (StreamKind kind : kStreamKinds) {
      Input in(kind, wire);
      EXPECT_EQ(kv::Entity::create(*in)->hash(), mesh->hash()) << what << ", " << name(kind);
    }
  }
}

TEST(MeshWire, QuickHashTakesTheLastEightBytesOfEachArray) {
  auto m = kv::Mesh::create();
  m->counts.append(std::vector<int32_t>{1}.data(), 1);
  m->setupDataFlags();
  // counts {1} is only 4 bytes, so that array adds nothing.
  EXPECT_EQ(m->hash(), 0u) << "fewer than 8 bytes";
  m->counts.append(std::vector<int32_t>{2}.data(), 1);
  m->setupDataFlags();
  // counts {1, 2} gives exactly 8 bytes. Read as a little-endian 64-bit word, they give 2 in the
  // high half and 1 in the low half.
  EXPECT_EQ(m->hash(), 0x0000000200000001u);
  auto bone = kv::BoneData::create();
  bone->path = "/b";
  const float w[3] = {5, 1, 2};  // last 8 bytes: 1.0f, 2.0f
  bone->weights.append(w, 3);
  m->bones.push_back(bone);
  m->setupDataFlags();
  // Per-array values add. The bone weights' last 8 bytes give 1.0f's bits 0x3F800000 in the low
  // half and 2.0f's bits 0x40000000 in the high half.
  EXPECT_EQ(m->hash(), 0x0000000200000001u + 0x400000003F800000u);
}

TEST(MeshWire, GeometryChecksumSumsTheWordsOfFieldsAndArrays) {
  auto m = kv::Mesh::create();
  // A new mesh already sums to these two values, so every expectation below starts from them.
  const uint64_t defaults = 0x3F800000u + 255u;  // settingC's bits and settingB
  EXPECT_EQ(m->geometryChecksum(), defaults);
  m->counts.append(std::vector<int32_t>{1, 2}.data(), 2);
  m->rootBone = "abcde";  // the fifth byte is not a whole word
  m->refineSettings.refineFlags = 0x2;
  m->refineSettings.settingA = 4;
  m->data16.append(std::vector<kv::Element16>{{{9, 9, 9, 9}}}.data(), 1);  // not covered
  m->bounds.center = {1, 1, 1};                                            // not covered
  auto shape = kv::BlendShapeData::create();
  shape->weight = 2.0f;
  auto frame = kv::BlendShapeFrameData::create();
  frame->weight = 0.5f;
  frame->tangents.append(std::vector<ku::float3>{{0, 0, 1}}.data(), 1);
  shape->frames.push_back(frame);
  m->blendShapes.push_back(shape);
  // Trace: counts gives 1 + 2 = 3. "abcd" read as a little-endian word is 0x64636261, and the lone
  // 'e' is dropped. refineFlags 0x2 and settingA 4 add as plain words. Shape weight 2.0f, frame
  // weight 0.5f and the tangent's 1.0f add their bit patterns, and zero words add nothing.
  const uint64_t expected =
      defaults + 0x2 + 4 + 3 + 0x64636261u + 0x40000000u + 0x3F000000u + 0x3F800000u;
  EXPECT_EQ(m->geometryChecksum(), expected);
}

// Every read of a complete mesh, cut anywhere, fails with the one text.
TEST(MeshWire, EveryTruncationFailsWithTheOneText) {
  RandomEntities random(5);
  auto full = randomMesh(random, 3);
  full->rootBone = "/root";
  full->bones.push_back(kv::BoneData::create());
  full->bones.back()->path = "/b";
  auto shape = kv::BlendShapeData::create();
  shape->frames.push_back(kv::BlendShapeFrameData::create());
  full->blendShapes.push_back(shape);
  // These flags put refine values and all three matrices on the wire, so cuts also land inside the
  // refine block.
  full->refineSettings.refineFlags = 0x2 | 0x400 | 0x4 | 0x8 | 0x80000 | 0x800000;
  full->data16.append(std::vector<kv::Element16>{{{1, 2, 3, 4}}}.data(), 1);
  // All eight UV sets are filled, so cuts land in every set's count and elements.
  for (int set = 0; set < 8; ++set) random.fill(full->uv(set), 3, [&] { return ku::float2{1, 2}; });
  full->setupDataFlags();
  const std::string wire = wireOf(*full);
  // Every proper prefix is tried, from zero bytes up to one byte short of the full wire.
  for (size_t length = 0; length < wire.size(); ++length) {
    for (StreamKind kind : kStreamKinds) {
      Input in(kind, wire.substr(0, length));
      EXPECT_EQ(errorOf([&] { kv::Entity::create(*in); }), "Unexpected end of data")
          << name(kind) << ", " << length << " of " << wire.size() << " bytes";
    }
  }
  // Counts of bones, shapes and frames the stream cannot hold fail before anything is made.
  for (const char* tail :
       {"00800000 FFFFFFFF", "00000100 FFFFFFFF", "00000100 01000000 00000000 00000000 FFFFFF0F"}) {
    // Each tail declares a huge count straight after the header. The read must fail with the same
    // text as a plain cut.
    for (StreamKind kind : kStreamKinds) {
      Input in(kind, hex(NEW_MESH) + hex(tail));
      EXPECT_EQ(errorOf([&] { kv::Entity::create(*in); }), "Unexpected end of data")
          << tail << ", " << name(kind);
    }
  }
}

// Looks at every array of the mesh and of each bone and blend-shape frame; true if any of them
// reports isBorrowed.
bool anyBorrowed(const kv::Mesh& m) {
  bool any = m.points.isBorrowed() || m.normals.isBorrowed() || m.tangents.isBorrowed() ||
             m.colors.isBorrowed() || m.velocities.isBorrowed() || m.counts.isBorrowed() ||
             m.indices.isBorrowed() || m.materialIds.isBorrowed() || m.data16.isBorrowed();
  for (int set = 0; set < 8; ++set) any = any || m.uv(set).isBorrowed();
  for (const auto& b : m.bones) any = any || b->weights.isBorrowed();
  for (const auto& s : m.blendShapes) {
    for (const auto& f : s->frames)
      any = any || f->points.isBorrowed() || f->normals.isBorrowed() || f->tangents.isBorrowed();
  }
  return any;
}

TEST(MeshWire, DetachedMeshesAndClonesOutliveTheBufferTheyWereReadFrom) {
  RandomEntities random(3);
  for (int round = 0; round < 10; ++round) {
    auto original = randomMesh(random, 1 + random.count(20));
    const std::string wire = wireOf(*original);
    // The input is held by unique_ptr so its buffer can be freed partway through the round, while
    // the meshes read from it are still alive.
    auto in = std::make_unique<Input>(StreamKind::Memory, wire);
    auto read = std::static_pointer_cast<kv::Mesh>(kv::Entity::create(**in));
    auto clone = std::static_pointer_cast<kv::Mesh>(read->clone(true));
    EXPECT_FALSE(anyBorrowed(*clone));
    for (size_t i = 0; i < read->bones.size(); ++i) {
      EXPECT_NE(clone->bones[i], read->bones[i]) << "a detached clone owns its records";
      // The mesh that was read may still view the stream for its weights; only the clone has to
      // own its arrays.
      EXPECT_TRUE(read->bones[i]->weights.isBorrowed() || read->bones[i]->weights.empty())
          << "cloning left the original's records alone";
    }
    // A receiver told that everything is unchanged takes it all from `read`.
    auto merged = kv::Mesh::create();
    merged->id = read->id;
    merged->hostId = read->hostId;
    // With both flag words marked unchanged, merge has to copy every field from `read` into this
    // otherwise empty mesh.
    merged->transformFlags = kv::Transform::kUnchanged;
    merged->meshFlags = kv::Mesh::kUnchanged;
    ASSERT_TRUE(merged->merge(*read));
    // Both meshes are detached before the buffer is freed, so every array they hold must be owned
    // from here on.
    read->detach();
    merged->detach();
    EXPECT_FALSE(anyBorrowed(*read));
    in.reset();  // frees the exactly sized block: a view left behind reads freed memory
    // Writing after the buffer is freed has to reproduce the bytes the original wrote, for the
    // detached mesh and for the clone alike.
    EXPECT_EQ(wireOf(*read), wire);
    EXPECT_EQ(wireOf(*clone), wire);
    EXPECT_EQ(meshContentOf(*merged), meshContentOf(*original));
  }
}

TEST(MeshWire, ClearFreesArraysAndRestoresTheDefaults) {
  RandomEntities random(8);
  auto m = randomMesh(random, 10);
  const std::string wire = wireOf(*m);
  Input in(StreamKind::Memory, wire);
  auto read = std::static_pointer_cast<kv::Mesh>(kv::Entity::create(*in));
  read->clear();
  // After clear, the mesh writes the same bytes as a newly created one.
  EXPECT_EQ(wireOf(*read), wireOf(*kv::Mesh::create()));
  EXPECT_EQ(read->points.size(), 0u);
  EXPECT_EQ(read->refineSettings, kv::MeshRefineSettings{});
  EXPECT_TRUE(read->bones.empty() && read->blendShapes.empty() && read->rootBone.empty());
  read->points.append(std::vector<ku::float3>{{1, 2, 3}}.data(),
                      1);  // an empty view becomes own storage
  EXPECT_FALSE(read->points.isBorrowed());
  EXPECT_EQ(read->points[0].z, 3.0f);
}

}  // namespace
