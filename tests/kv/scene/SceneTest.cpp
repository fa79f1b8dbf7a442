// Scenes read back: every class through every kind of stream, the hash check, unknown type
// codes, truncation, reading over a scene that already holds objects, empty list entries,
// detaching from a buffer that goes, and the set message around a scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "kv/scene/Scene.h"
#include "kv/scene/SetMessage.h"
#include "kv/wire/Pool.h"
#include "tests/kv/scene/SceneFixtures.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

using namespace kvtest;

// The full error text a failed hash check raises; tests compare it exactly.
const char* const kHashText = "[Korvo] scene hash doesn't match";

// Reads a new scene from wire on a stream of the given kind and returns the error text of the
// read, empty when none is thrown.
std::string readError(StreamKind kind, const std::string& wire) {
  Input in(kind, wire);
  return errorOf([&] { kv::Scene::create(*in); });
}

// 0x7F sets all seven section bits, so settings and every list are on the wire. Peeking at eof
// proves the read consumed exactly the written bytes, and writing the copy back must reproduce
// them.
TEST(Scene, EveryKindOfObjectReadsBackThroughEveryStream) {
  auto scene = everyKindScene();
  const std::string wire = wireOf(*scene);
  EXPECT_EQ(scene->sectionFlags, 0x7Fu);
  EXPECT_NE(scene->hash(), 0u);
  for (StreamKind kind : kStreamKinds) {
    Input in(kind, wire);
    std::shared_ptr<kv::Scene> back = kv::Scene::create(*in);
    EXPECT_EQ((*in).peek(), std::char_traits<char>::eof()) << name(kind);
    EXPECT_EQ(back->sectionFlags, 0x7Fu);
    expectSameScene(*scene, *back, name(kind));
    EXPECT_EQ(wireOf(*back), wire) << name(kind);
  }
}

// The scene hash equals the uint64 sum of the hashes of every asset, every entity and the
// fixture's one instance mesh; other members add nothing.
TEST(Scene, OnlyAssetsEntitiesAndInstanceMeshesEnterTheHash) {
  auto scene = everyKindScene();
  uint64_t sum = 0;
  for (const auto& asset : scene->assets) sum += asset->hash();
  for (const auto& entity : scene->entities) sum += entity->hash();
  sum += scene->instanceMeshes[0]->hash();
  EXPECT_EQ(scene->hash(), sum);
  scene->assets.clear();
  scene->entities.clear();
  scene->instanceMeshes.clear();
  EXPECT_EQ(scene->hash(), 0u) << "settings, constraints and infos take no part";
  const std::string wire = wireOf(*scene);
  // With those three lists cleared the flags fall to 0x39: 0x1 plus the constraint, instance info
  // and property info bits. The hash bytes before them are zero.
  EXPECT_EQ(wire.substr(0, 12), hex("00000000 00000000 39000000"));
}

// Where the bytes of `array` sit in `wire`.
size_t offsetOf(const std::string& wire, const void* array, size_t bytes) {
  // A missing array records a test failure here but still returns npos to the caller.
  const size_t at = wire.find(std::string(static_cast<const char*>(array), bytes));
  EXPECT_NE(at, std::string::npos);
  return at;
}

// The hash covers only an array's final eight bytes. A one-bit change in any of them fails every
// stream kind, while a change mid-array is read into the scene unnoticed.
TEST(Scene, HashCatchesTheLastEightBytesOfAnArrayOnly) {
  RandomEntities random(3);
  auto scene = kv::Scene::create();
  auto mesh = randomMesh(random, 1000);
  scene->entities = {mesh};
  const std::string wire = wireOf(*scene);
  // Typed arrays go on the wire as a count then raw elements, so the points occupy exactly this
  // many contiguous bytes.
  const size_t bytes = mesh->points.size() * sizeof(ku::float3);
  const size_t points = offsetOf(wire, mesh->points.data(), bytes);
  for (size_t tail = 1; tail <= 8; ++tail) {
    std::string tampered = wire;
    // XOR with 0x40 flips one bit. tail runs 1 to 8, so each of the last eight bytes is tried
    // alone.
    tampered[points + bytes - tail] ^= 0x40;
    for (StreamKind kind : kStreamKinds) {
      EXPECT_EQ(readError(kind, tampered), kHashText) << name(kind) << ", byte -" << tail;
    }
  }
  std::string tampered = wire;
  tampered[points + bytes / 2] ^= 0x40;
  for (StreamKind kind : kStreamKinds) {
    Input in(kind, tampered);
    std::shared_ptr<kv::Scene> back = kv::Scene::create(*in);
    // Detaching gives arrays borrowed from the input's buffer their own storage before the scene
    // is written again.
    back->detach();
    EXPECT_NE(wireOf(*back), wire) << "the change is read, not caught";
  }
}

// Free objects of the pools a failed scene read touches.
std::vector<size_t> freeCounts() {
  // A read that keeps an object or returns one twice shifts one of these counts, and the
  // unknown-code test compares the whole vector.
  return {kv::Pool<kv::Scene>::instance().freeCount(),
          kv::Pool<kv::Transform>::instance().freeCount(),
          kv::Pool<kv::Mesh>::instance().freeCount(),
          kv::Pool<kv::FileAsset>::instance().freeCount(),
          kv::Pool<kv::AnimationClip>::instance().freeCount(),
          kv::Pool<kv::Animation>::instance().freeCount(),
          kv::Pool<kv::AimConstraint>::instance().freeCount(),
          kv::Pool<kv::InstanceInfo>::instance().freeCount(),
          kv::Pool<kv::PropertyInfo>::instance().freeCount()};
}

// A bad type code must end the read with the create() error of that base class. It must also give
// back every object the partial read took from the pools.
TEST(Scene, UnknownTypeCodesFailTheReadAndLeaveNothingHeld) {
  // Two good objects of the section, then one of an unknown code and more bytes after it.
  const auto sceneWith = [](uint32_t flags, const std::string& section) {
    // The hash bytes are zero, then the flags, a zero int and 1.0f, the same header fields as the
    // empty scene. The type-code error is raised before any hash comparison could be reported.
    return std::string(8, '\0') + bytesOf([&](std::ostream& out) {
             kv::writeU32(out, flags);
             kv::writeI32(out, 0);
             kv::writeValue(out, 1.0f);
           }) +
           section;
  };
  auto good = everyKindScene();
  // A list that claims three objects: two good ones, the bad four-byte code, and sixteen zero
  // bytes. The trailing bytes make the read fail on the code rather than on running out of data.
  const auto twoThen = [](const std::string& a, const std::string& b, const char* code) {
    return hex("03000000") + a + b + hex(code) + hex("00000000 00000000 00000000 00000000");
  };
  // Flags pick the section: 0x3 assets, 0x5 entities, 0x41 instance meshes, 0x9 constraints.
  // Instance meshes take entity codes, so they report Entity::create(). The last case puts a valid
  // instance-info list, bit 0x10, after a bad constraint.
  const struct {
    const char* what;
    std::string wire;
    const char* text;
  } cases[] = {
      {"asset 0",
       sceneWith(0x3, twoThen(wireOf(*good->assets[0]), wireOf(*good->assets[4]), "00000000")),
       "Asset::create() failed"},
      {"asset 6",
       sceneWith(0x3, twoThen(wireOf(*good->assets[0]), wireOf(*good->assets[4]), "06000000")),
       "Asset::create() failed"},
      {"entity 0",
       sceneWith(0x5, twoThen(wireOf(*good->entities[0]), wireOf(*good->entities[5]), "00000000")),
       "Entity::create() failed"},
      {"entity 7",
       sceneWith(0x5, twoThen(wireOf(*good->entities[0]), wireOf(*good->entities[5]), "07000000")),
       "Entity::create() failed"},
      {"instance mesh 7",
       sceneWith(0x41, twoThen(wireOf(*good->entities[5]), wireOf(*good->entities[0]), "07000000")),
       "Entity::create() failed"},
      {"constraint 9",
       sceneWith(0x9,
                 twoThen(wireOf(*good->constraints[0]), wireOf(*good->constraints[1]), "09000000")),
       "Constraint::create() failed"},
      {"constraint 0, infos after it",
       sceneWith(0x19, hex("02000000") + wireOf(*good->constraints[1]) + hex("00000000") +
                           hex("01000000") + wireOf(*good->instanceInfos[0])),
       "Constraint::create() failed"},
  };
  for (const auto& c : cases) {
    for (StreamKind kind : kStreamKinds) {
      // The first read of each case may fill the pools; the read below runs with them warm.
      EXPECT_EQ(readError(kind, c.wire), c.text) << c.what << " on " << name(kind);
      // Once warm, a failed read takes from the pools exactly what it gives back.
      const std::vector<size_t> before = freeCounts();
      EXPECT_EQ(readError(kind, c.wire), c.text);
      EXPECT_EQ(freeCounts(), before) << c.what << " on " << name(kind);
    }
  }
}

// Every cut length from zero up to one short of the whole wire must give the one end-of-data
// error. ASSERT stops at the first wrong length instead of reporting each of them.
TEST(Scene, EveryProperPrefixFails) {
  auto scene = everyKindScene(11, 5);
  const std::string wire = wireOf(*scene);
  for (StreamKind kind : kStreamKinds) {
    for (size_t length = 0; length < wire.size(); ++length) {
      const std::string text = readError(kind, wire.substr(0, length));
      ASSERT_EQ(text, "Unexpected end of data")
          << name(kind) << ", " << length << " of " << wire.size() << " bytes";
    }
  }
}

// Lists whose bit is clear on the wire keep what the target scene held, while settings and the
// constraint list, whose bits are set, are replaced. The hash check then runs over the scene as it
// stands after the read.
TEST(Scene, ListsWhoseBitIsClearKeepTheirObjectsAndEnterTheHashCheck) {
  auto written = kv::Scene::create();
  written->settings.handedness = 1;
  written->constraints = {withSources(kv::AimConstraint::create(), "/aim")};
  const std::string wire = wireOf(*written);  // entity bit clear, hash 0

  RandomEntities random(5);
  auto transform = random.transform();
  for (StreamKind kind : kStreamKinds) {
    auto scene = kv::Scene::create();
    scene->entities = {transform};  // hashes to 0
    scene->instanceInfos = {kv::InstanceInfo::create()};
    Input in(kind, wire);
    // The kept entity hashes to 0, matching the writer's hash of 0, so the check passes.
    scene->deserialize(*in);
    ASSERT_EQ(scene->entities.size(), 1u);
    EXPECT_EQ(scene->entities[0], transform) << name(kind);
    EXPECT_EQ(scene->instanceInfos.size(), 1u);
    EXPECT_EQ(scene->settings.handedness, 1);
    ASSERT_EQ(scene->constraints.size(), 1u);
    EXPECT_EQ(scene->constraints[0]->path, "/aim");

    scene->entities.push_back(randomMesh(random, 10));  // a hash the writer never saw
    Input again(kind, wire);
    // The added mesh makes the kept entities' sum nonzero, so the same bytes now fail against the
    // stored hash.
    EXPECT_EQ(errorOf([&] { scene->deserialize(*again); }), kHashText) << name(kind);
  }
}

// Null entries take no part in the hash or the wire, so the holed scene writes exactly the bytes
// of the scene without holes.
TEST(Scene, EmptyEntriesAreSkippedSoTheSceneReadsBack) {
  auto full = everyKindScene(9, 8);
  const std::string wire = wireOf(*full);
  auto holed = everyKindScene(9, 8);
  holed->assets.insert(holed->assets.begin() + 2, nullptr);
  holed->entities.push_back(nullptr);
  holed->constraints.insert(holed->constraints.begin(), nullptr);
  holed->instanceInfos.push_back(nullptr);
  holed->propertyInfos.insert(holed->propertyInfos.begin(), nullptr);
  holed->instanceMeshes.push_back(nullptr);
  EXPECT_EQ(holed->hash(), full->hash());
  EXPECT_EQ(wireOf(*holed), wire);

  // A list of empty entries only is written as no list at all.
  auto empties = kv::Scene::create();
  // Lists holding only nulls get no section bit and no count, leaving flags of 0x1 and the 20-byte
  // empty scene.
  empties->entities = {nullptr, nullptr};
  empties->propertyInfos = {nullptr};
  EXPECT_EQ(wireOf(*empties), hex("00000000 00000000 01000000 00000000 0000803F"));
  EXPECT_EQ(empties->sectionFlags, 1u);
}

// Reading from a MemoryStream lets arrays borrow its buffer. After detach, scrubbing and freeing
// that buffer must leave the scene unchanged.
TEST(Scene, DetachedSceneOutlivesTheBufferItWasReadFrom) {
  auto scene = everyKindScene(13, 300);
  const std::string wire = wireOf(*scene);
  std::shared_ptr<kv::Scene> back;
  {
    auto block = std::make_unique<char[]>(wire.size());
    std::memcpy(block.get(), wire.data(), wire.size());
    ku::MemoryStream in(block.get(), wire.size());
    back = kv::Scene::create(in);
    // The fixture's last entity is a mesh, and its points still view block at this point.
    EXPECT_TRUE(static_cast<kv::Mesh&>(*back->entities.back()).points.isBorrowed());
    back->detach();
    // A scene still borrowing would now write 0xAA bytes; block is also freed at the end of this
    // scope.
    std::memset(block.get(), 0xAA, wire.size());
  }
  EXPECT_EQ(wireOf(*back), wire);
  expectSameScene(*scene, *back, "detached");
}

// clear drops every object the scene owns. A released scene returns to its pool emptied, so the
// next create gets the same address with no entities.
TEST(Scene, ClearAndReleaseReturnEveryObject) {
  kv::Scene* address = nullptr;
  {
    auto scene = everyKindScene();
    address = scene.get();
    std::weak_ptr<kv::Transform> mesh = scene->instanceMeshes[0];
    scene->clear();
    EXPECT_TRUE(mesh.expired());
    EXPECT_EQ(wireOf(*scene), hex("00000000 00000000 01000000 00000000 0000803F"));
    // Left non-empty on purpose, so the emptiness checked below must come from the release path
    // rather than from clear.
    scene->entities = {kv::Transform::create()};
  }
  auto again = kv::Scene::create();
  EXPECT_EQ(again.get(), address);
  EXPECT_TRUE(again->entities.empty());
  // The flags are only set by serializing or reading, so a reused scene starts at 0.
  EXPECT_EQ(again->sectionFlags, 0u);
}

// Reading a SetMessage swaps in a newly read scene only on success. A hash failure or a version
// refusal leaves the previous scene pointer in place.
TEST(SetMessage, CarriesItsSceneAndKeepsTheOldOneWhenReadingFails) {
  kv::SetMessage message;
  message.sessionId = 12;
  message.messageId = 3;
  message.timestamp = 0x123456789ULL;
  message.scene = everyKindScene(21, 20);
  const std::string wire = bytesOf([&](std::ostream& out) { message.serialize(out); });
  for (StreamKind kind : kStreamKinds) {
    kv::SetMessage back;
    const std::shared_ptr<kv::Scene> before = back.scene;
    Input in(kind, wire);
    back.deserialize(*in);
    EXPECT_NE(back.scene, before) << "a new scene is read";
    EXPECT_EQ(back.sessionId, 12);
    EXPECT_EQ(back.messageId, 3);
    EXPECT_EQ(back.timestamp, 0x123456789ULL);
    expectSameScene(*message.scene, *back.scene, name(kind));

    const std::shared_ptr<kv::Scene> kept = back.scene;
    std::string tampered = wire;
    // The message header is 20 bytes, so this is the first byte of the scene's eight-byte hash.
    tampered[20] ^= 1;  // the scene's hash
    Input bad(kind, tampered);
    EXPECT_EQ(errorOf([&] { back.deserialize(*bad); }), kHashText);
    EXPECT_EQ(back.scene, kept);

    std::string otherVersion = wire;
    // The version's low byte goes from 0x7E to 0x7D, and the header refuses it before any scene is
    // read.
    otherVersion[0] = 0x7D;
    Input wrong(kind, otherVersion);
    EXPECT_EQ(errorOf([&] { back.deserialize(*wrong); }), "Protocol version doesn't match");
    EXPECT_EQ(back.scene, kept);
  }
}

}  // namespace
