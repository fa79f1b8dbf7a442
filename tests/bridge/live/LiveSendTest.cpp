// The live send against the renderer stand-in: what arrives equals the scene file of the same
// scene, the exact sequence of sections and acknowledgements, the 64-bit block size, and the
// faults of a renderer that dies, stalls, splits or stops acknowledging.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include "tests/bridge/link/LinkTestSupport.h"
#include "tests/bridge/scene/SceneFixtures.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/link/RenderCommands.h"
#include "bridge/link/RenderSocket.h"
#include "bridge/live/KeptTransferBlock.h"
#include "bridge/live/TransferBlock.h"
#include "bridge/session/LiveSession.h"
#include "bridge/session/SessionRegistry.h"
#include "bridge/session/ZelkSync.h"

namespace {

using namespace linktest;
using namespace scene_fixtures;
using zelk::standin::AckFault;
using zelk::standin::ReceivedScene;
using zelk::standin::Script;

std::vector<std::uint8_t> document(const ZelkSync& engine, const ExportData& model) {
  std::vector<std::uint8_t> out;
  engine.writeExportData(model, [&](const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
  });
  return out;
}

// A material whose name() throws from its `failAt`-th call on, to break a transfer half-way.
class FailingMaterial : public IZelkMaterial {
public:
  explicit FailingMaterial(std::u16string name) : name_(std::move(name)) {}
  std::u16string name() const override {
    if (++calls_ >= failAt) throw std::runtime_error("material name unavailable");
    return name_;
  }
  std::u16string xml() const override { return u"<x/>"; }
  std::shared_ptr<kv::Material> toKvMaterial(const std::u16string&) const override { return {}; }
  int failAt = std::numeric_limits<int>::max();

private:
  std::u16string name_;
  mutable int calls_ = 0;
};

class LiveSend : public LinkTest {
protected:
  LiveSend() { engine.setModel(std::make_unique<ExportData>()); }
  void SetUp() override {
    LinkTest::SetUp();
    // Short enough for the renderer that never acknowledges, long enough for a loaded machine.
    zelk::linkTimeouts().acknowledgement = 1000ms;
  }
  ExportData& model() { return *engine.model(); }

  // Starts the stand-in (once) and makes a sync connection for `engine`.
  void connect(Script script = {}) {
    if (!standin) startRenderer();
    standin->setScript(script);
    ASSERT_EQ(engine.connection().connect(zelkLinkState().port, kCmdSyncConnectV24, u"m"), SUCCESS);
  }
  // Ends the connection as DisConnect does (its transfer block with it) and returns every
  // transfer the stand-in received on it.
  std::vector<ReceivedScene> disconnectAndCollect(std::size_t expected) {
    const std::size_t closed = standin->sessionsClosed();
    disConnectSession(engine);
    EXPECT_FALSE(transferBlockLeft());
    RenderSocket::instance().close();
    EXPECT_TRUE(standin->waitForSessionsClosed(closed + 1, 5s));
    EXPECT_TRUE(standin->waitForTransfers(expected, 5s));
    return standin->transfers();
  }
  bool transferBlockLeft() const { return blockExists(prefix + std::string(kTransferBlockName)); }
  // The identity of the block under the transfer-block name, 0 when there is none: it stays
  // the same while sends reuse one block.
  ino_t transferBlockInode() const {
    struct stat st {};
    const std::string path = "/dev/shm/" + prefix + std::string(kTransferBlockName);
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  // Materials, a mesh shared by two instances, a mesh without normals, a mesh with an empty
  // index list, non-ASCII names; every mesh used, instances in mesh-table order, no bakes.
  void buildScene() {
    addMaterial(model(), u"Red");
    addMaterial(model(), u"Gr\u00fcn\u4e2d");
    addTriangles(model(), u"A", 6, 1.0f);
    addTriangles(model(), u"B\u00e9", 3, -2.0f, false);
    addTriangles(model(), u"C", 2);
    model().addInstance(u"A", u"Red", kIdentityTransform, u"/root/a1");
    model().addInstance(u"A", u"Gr\u00fcn\u4e2d", translation(1, 2, 3), u"/root/a2");
    model().addInstance(u"B\u00e9", u"Red", rotationZ90(2), u"");
    model().addInstance(u"C", u"Red", kIdentityTransform, u"/c");
  }

  ZelkSync engine;
};

TEST(TransferBlockSize, SectionsAreCountedIn64Bits) {
  // Sizes far past 2 GiB and 4 GiB, given as counts so nothing that large is allocated.
  struct Case {
    const char* what;
    TransferSectionSizes sizes;
    std::uint64_t expected;
  };
  const std::uint64_t positions = arrayBytes(700'000'000, sizeof(float));  // 2.8 GB of floats
  const std::uint64_t indices = arrayBytes(1'500'000'000, sizeof(std::int32_t));
  const Case cases[] = {
      {"golden one triangle",
       {materialRecordBytes(3, 4), instanceRecordBytes(9, 3), arrayBytes(9, 4),
        pathSectionBytes(36)},
       96},
      {"4 MB of positions", {22, 96, arrayBytes(1'048'576, 4), 76}, 4'194'304},
      {"array past 2 GiB", {22, 96, positions, 76}, 2'800'000'000ull},
      {"array past 4 GiB", {22, 96, indices, 76}, 6'000'000'000ull},
      {"instances past 4 GiB",
       {22, instanceRecordBytes(1ull << 31, 1ull << 31), 0, 4},
       72 + (1ull << 33)},
      {"materials past 4 GiB",
       {materialRecordBytes(1ull << 32, 7), 0, 0, 4},
       8 + (1ull << 33) + 14},
      {"paths largest", {22, 96, 12, pathSectionBytes(1ull << 31)}, 4 + (1ull << 32)},
  };
  for (const Case& c : cases) EXPECT_EQ(transferBlockSize(c.sizes), c.expected) << c.what;
}

TEST(TransferBlockSize, OfAModelTakesTheLargestSection) {
  ZelkSync engine;
  ExportData model;
  addMaterial(model, u"Red");
  addTriangles(model, u"box@1_Red", 3);
  model.addInstance(u"box@1_Red", u"Red", kIdentityTransform, u"/root/box");
  EXPECT_EQ(instancePathsJson(model), u"{\"instance_paths\":[\"/root/box/Red\"]}");
  EXPECT_EQ(dataBlockSize(model), 96u);
  // An unused mesh counts too: its array is the largest section now.
  addTriangles(model, u"big", 3000);
  EXPECT_EQ(dataBlockSize(model), 3000u * 3 * 4);
  EXPECT_EQ(instancePathsJson(ExportData{}), u"null");
}

TEST_F(LiveSend, TransferBlockThatCannotBeMadeIsRefusedAndLeavesNoName) {
  EXPECT_FALSE(TransferBlock::create(1ull << 50).valid());  // far beyond any shared memory
  EXPECT_FALSE(transferBlockLeft());
  {
    TransferBlock block = TransferBlock::create(4096);
    ASSERT_TRUE(block.valid());
    EXPECT_EQ(block.size(), 4096u);
    EXPECT_TRUE(transferBlockLeft());
  }
  EXPECT_FALSE(transferBlockLeft());
}

TEST_F(LiveSend, WhatArrivesEqualsTheSceneFileForEachVariant) {
  buildScene();
  const std::vector<std::uint8_t> file = document(engine, model());
  ExportData merged = model();
  mergeByMaterial(merged);
  merged.pruneMeshes();
  const std::vector<std::uint8_t> processedFile = document(engine, merged);
  const ModelSnapshot before(model());

  connect();
  EXPECT_EQ(engine.sendRawWithInstancePaths(false), LiveSendResult::Sent);
  EXPECT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
  EXPECT_EQ(engine.sendProcessed(false), LiveSendResult::Sent);
  EXPECT_TRUE(engine.isConnected());
  EXPECT_TRUE(transferBlockLeft()) << "kept for the connection's next send";
  const auto got = disconnectAndCollect(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(ModelSnapshot(model()), before);

  for (const ReceivedScene& scene : got) EXPECT_TRUE(scene.complete) << scene.note;
  EXPECT_EQ(zelk::standin::sceneDocument(got[0]), file);
  EXPECT_EQ(zelk::standin::sceneDocument(got[1]), file);
  EXPECT_EQ(zelk::standin::sceneDocument(got[2]), processedFile);
  // Acknowledgements: materials, instances, five per used mesh, then one (A) or two (B).
  EXPECT_EQ(got[0].acknowledgements, 2u + 5 * 3 + 2);
  EXPECT_EQ(got[1].acknowledgements, 2u + 5 * 3 + 1);
  ASSERT_TRUE(got[0].instancePaths.has_value());
  EXPECT_EQ(*got[0].instancePaths,
            u"{\"instance_paths\":[\"/root/a1/Red\",\"/root/a2/Gr\u00fcn\u4e2d\","
            u"\"/Red\",\"/c/Red\"]}");
  EXPECT_FALSE(got[1].instancePaths.has_value());
  EXPECT_EQ(got[0].blockSize, dataBlockSize(model()));
}

TEST_F(LiveSend, LaterSendsReuseTheBlockGrowItWhenNeededAndArriveWhole) {
  buildScene();
  const std::vector<std::uint8_t> small = document(engine, model());
  const std::uint64_t smallSize = dataBlockSize(model());
  connect();
  ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
  const ino_t first = transferBlockInode();
  ASSERT_NE(first, 0u);
  ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
  EXPECT_EQ(transferBlockInode(), first) << "the same block again";

  // A larger scene needs a larger block.
  addTriangles(model(), u"D", 300000, 3.0f);  // arrays copied on several threads
  Instance* large = model().addInstance(u"D", u"Red", translation(0, 0, 4), u"/d");
  const std::vector<std::uint8_t> larger = document(engine, model());
  const std::uint64_t largerSize = dataBlockSize(model());
  ASSERT_GT(largerSize, smallSize + smallSize / 4);
  ASSERT_EQ(engine.sendRawWithInstancePaths(false), LiveSendResult::Sent);
  const ino_t grown = transferBlockInode();
  EXPECT_NE(grown, first);

  // A smaller one again reuses the larger block: the bytes past its sections are stale.
  engine.markDeleted(large);
  ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
  EXPECT_EQ(transferBlockInode(), grown);
  EXPECT_EQ(document(engine, model()), small) << "the large mesh went with its instance";

  const auto got = disconnectAndCollect(4);
  ASSERT_EQ(got.size(), 4u);
  for (const ReceivedScene& scene : got) EXPECT_TRUE(scene.complete) << scene.note;
  EXPECT_EQ(zelk::standin::sceneDocument(got[0]), small);
  EXPECT_EQ(zelk::standin::sceneDocument(got[1]), small);
  EXPECT_EQ(zelk::standin::sceneDocument(got[2]), larger);
  EXPECT_EQ(zelk::standin::sceneDocument(got[3]), small);
  const std::uint64_t sizes[] = {smallSize, smallSize, largerSize, largerSize};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i].blockSize, sizes[i]) << i;
}

// The renderer keeps its mapping of a reused block: each send's new bytes must still be what it
// reads, and a block replaced by a larger one must be mapped afresh.
TEST_F(LiveSend, AKeptMappingReadsEachSendsBytesAndARenewedBlockIsMappedAgain) {
  addMaterial(model(), u"Red");
  Mesh* small = addTriangles(model(), u"A", 6000, 1.0f);
  model().addInstance(u"A", u"Red", kIdentityTransform, u"/a");
  connect();
  std::vector<std::vector<std::uint8_t>> sent;
  auto send = [&] {
    sent.push_back(document(engine, model()));
    ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
  };
  auto shift = [](Mesh* mesh) {
    for (float& p : mesh->positions) p += 0.5f;
    mesh->indices.front() ^= 1;
  };
  send();
  shift(small);  // same sizes: the same block, new bytes
  send();
  Mesh* large = addTriangles(model(), u"D", 300000, 3.0f);
  model().addInstance(u"D", u"Red", translation(0, 0, 4), u"/d");
  send();  // a larger block under the same name
  shift(large);
  send();

  const auto got = disconnectAndCollect(4);
  ASSERT_EQ(got.size(), 4u);
  const std::size_t mappings[] = {1, 1, 2, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(got[i].complete) << i << got[i].note;
    EXPECT_EQ(zelk::standin::sceneDocument(got[i]), sent[i]) << i;
    EXPECT_EQ(got[i].blockMappings, mappings[i]) << i;
  }
  EXPECT_NE(sent[0], sent[1]);
  EXPECT_NE(sent[2], sent[3]);
}

// A renderer that copies each array out of the block with several threads at once.
TEST_F(LiveSend, ARendererReadingWithSeveralThreadsReceivesTheSameBytes) {
  startRenderer(4, 4);
  buildScene();
  addTriangles(model(), u"D", 300000, 3.0f);  // arrays large enough to be split
  model().addInstance(u"D", u"Red", translation(0, 0, 4), u"/d");
  connect();
  const std::vector<std::uint8_t> sent = document(engine, model());
  ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
  const auto got = disconnectAndCollect(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].complete) << got[0].note;
  EXPECT_EQ(zelk::standin::sceneDocument(got[0]), sent);
}

TEST_F(LiveSend, AFailedSendRemovesTheBlockAndTheNextSendMakesANewOne) {
  buildScene();
  const std::vector<std::uint8_t> file = document(engine, model());
  // A plain transfer of this scene takes 18 acknowledgements: the second fails at its fifth.
  connect(Script{.ackFault = AckFault::Close, .ackFaultAfter = 18 + 4});
  ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
  const ino_t kept = transferBlockInode();
  ASSERT_NE(kept, 0u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(engine.sendRaw(false), LiveSendResult::TransferFailed);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(transferBlockLeft());

  connect();
  ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
  EXPECT_NE(transferBlockInode(), 0u);
  EXPECT_NE(transferBlockInode(), kept);
  const auto got = disconnectAndCollect(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(zelk::standin::sceneDocument(got[0]), file);
  EXPECT_FALSE(got[1].complete);
  EXPECT_TRUE(got[2].complete) << got[2].note;
  EXPECT_EQ(zelk::standin::sceneDocument(got[2]), file);
}

TEST_F(LiveSend, DestroyingTheSessionEndsItsConnectionAndRemovesItsBlock) {
  SessionRegistry registry;
  const Session session = registry.create();
  ZelkSync& sessionEngine = registry.find(session)->engine();
  addMaterial(*sessionEngine.model(), u"M");
  addTriangles(*sessionEngine.model(), u"T", 3);
  sessionEngine.model()->addInstance(u"T", u"M", kIdentityTransform, u"/t");
  startRenderer();
  ASSERT_EQ(sessionEngine.connection().connect(zelkLinkState().port, kCmdSyncConnectV24, u"s"),
            SUCCESS);
  ASSERT_EQ(sessionEngine.sendRaw(false), LiveSendResult::Sent);
  EXPECT_TRUE(transferBlockLeft());
  registry.destroy(session);
  EXPECT_FALSE(transferBlockLeft());
  EXPECT_FALSE(RenderSocket::instance().holdsConnection());
  ASSERT_TRUE(standin->waitForTransfers(1, 5s));
  EXPECT_TRUE(standin->transfers()[0].complete);
}

TEST_F(LiveSend, OneTriangleSendsTheExactSequence) {
  addMaterial(model(), u"Red");
  addTriangles(model(), u"box@1_Red", 3);
  model().addInstance(u"box@1_Red", u"Red", kIdentityTransform, u"/root/box");
  connect();
  const std::uint64_t bytesBefore = standin->sessionBytes();
  ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
  const std::u16string info = engine.infoJson(model(), 1);
  // int 11, info, int 1, int 1, int 1, "box@1_Red", int 9, int 9, int 6, int 0, int 3: the
  // records and arrays went through the block, not the connection.
  EXPECT_EQ(standin->sessionBytes() - bytesBefore, 4 + (4 + 2 * info.size()) + 12 + (4 + 18) + 20);
  const auto got = disconnectAndCollect(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].complete);
  EXPECT_EQ(got[0].acknowledgements, 8u);
  EXPECT_EQ(got[0].info, info);
  EXPECT_EQ(got[0].blockSize, 96u);
}

TEST_F(LiveSend, CarrierInstancesTravelAndAreGoneAfterwards) {
  buildScene();
  model().instances[0]->transform = rotationZ90(500);  // baked for the send
  const ModelSnapshot before(model());
  connect();
  ASSERT_EQ(engine.sendRawWithInstancePaths(true), LiveSendResult::Sent);
  ASSERT_EQ(engine.sendProcessed(true), LiveSendResult::Sent);
  EXPECT_EQ(ModelSnapshot(model()), before);
  EXPECT_TRUE(engine.preparation().generatedInstances().empty());
  EXPECT_TRUE(engine.preparation().transformBackups().empty());
  const auto got = disconnectAndCollect(2);
  ASSERT_EQ(got.size(), 2u);
  for (const ReceivedScene& scene : got) {
    ASSERT_TRUE(scene.complete) << scene.note;
    ASSERT_GE(scene.instances.size(), 2u);
    const auto& tail = scene.instances;
    EXPECT_EQ(tail[tail.size() - 2].material, u"Red");
    EXPECT_EQ(tail.back().material, u"Gr\u00fcn\u4e2d");
    EXPECT_EQ(tail.back().mesh, kCarrierMeshName);
    EXPECT_EQ(scene.meshes.back().name, kCarrierMeshName);
  }
  EXPECT_EQ(got[0].instances.size(), 6u);
  EXPECT_EQ(got[0].meshes[0].name, std::u16string(kBakedMeshPrefix) + u"0A");
  EXPECT_NE(got[0].instancePaths->find(u"\"@zelk@gen@/Red\""), std::u16string::npos);
}

TEST_F(LiveSend, NothingToSendAndNoConnectionLeaveOnlyTheLocalSteps) {
  buildScene();
  // Not connected: the deleted instance goes, nothing is made or sent.
  engine.markDeleted(model().instances.back().get());
  EXPECT_EQ(engine.sendRaw(false), LiveSendResult::NotConnected);
  EXPECT_EQ(model().instances.size(), 3u);
  EXPECT_FALSE(model().hasMesh(u"C"));  // pruned: no instance uses it any more
  EXPECT_TRUE(engine.deletedInstances().empty());

  connect();
  engine.markDeleted(model().instances.begin()->get());
  EXPECT_EQ(engine.sendProcessed(false), LiveSendResult::Sent);
  for (auto& instance : ExportData(model()).instances) engine.markDeleted(instance.get());
  EXPECT_EQ(engine.sendRaw(true), LiveSendResult::NothingToSend);
  EXPECT_TRUE(model().instances.empty());
  EXPECT_EQ(model().meshes.size(), 2u);  // meshes stay until a send reaches its last step
  EXPECT_EQ(engine.sendRaw(false), LiveSendResult::NothingToSend);
  EXPECT_TRUE(engine.isConnected());
  EXPECT_EQ(disconnectAndCollect(1).size(), 1u);

  // A session that did not connect never sends on another session's connection.
  ZelkSync other;
  other.setModel(std::make_unique<ExportData>());
  addMaterial(*other.model(), u"M");
  addTriangles(*other.model(), u"T", 3);
  other.model()->addInstance(u"T", u"M", kIdentityTransform, u"/t");
  connect();
  EXPECT_EQ(other.sendRaw(false), LiveSendResult::NotConnected);
  EXPECT_TRUE(engine.isConnected());
  EXPECT_EQ(disconnectAndCollect(1).size(), 1u);
}

TEST_F(LiveSend, ASessionWhoseConnectionWasReplacedNeitherSendsOnNorClosesTheNewOne) {
  buildScene();
  connect();
  ZelkSync other;
  other.setModel(std::make_unique<ExportData>());
  addMaterial(*other.model(), u"M");
  addTriangles(*other.model(), u"T", 3);
  other.model()->addInstance(u"T", u"M", kIdentityTransform, u"/t");
  const std::size_t closed = standin->sessionsClosed();
  ASSERT_EQ(other.connection().connect(zelkLinkState().port, kCmdSyncConnectV24, u"o"), SUCCESS);
  ASSERT_TRUE(standin->waitForSessionsClosed(closed + 1, 5s));  // the first connection ended

  // The first session still believes it is connected, but its connection is gone.
  EXPECT_TRUE(engine.isConnected());
  EXPECT_EQ(engine.sendRaw(false), LiveSendResult::NotConnected);
  EXPECT_FALSE(engine.isConnected());
  bool believed = true;  // as if the host script called DisConnect while it believed so
  disConnect(believed, engine.connection().id());
  EXPECT_FALSE(believed);
  EXPECT_TRUE(RenderSocket::instance().holdsConnection()) << "the newer connection stays open";

  EXPECT_EQ(other.sendRaw(false), LiveSendResult::Sent);
  // The stale session's DisConnect releases only a block of its own connection.
  disConnectSession(engine);
  EXPECT_TRUE(transferBlockLeft()) << "the newer connection's block stays";
  const std::size_t before = standin->sessionsClosed();
  disConnectSession(other);
  EXPECT_FALSE(transferBlockLeft());
  EXPECT_TRUE(standin->waitForSessionsClosed(before + 1, 5s));
  ASSERT_TRUE(standin->waitForTransfers(1, 5s));
  EXPECT_EQ(standin->transfers().size(), 1u) << "only the newer session's scene arrived";
}

// No block outlives the connection it served: replaced by another session's connect, refused
// on a re-connect or closed by the link command, the connection takes its block at once, and
// the next connect and send deliver the whole scene.
TEST_F(LiveSend, TheBlockGoesAsSoonAsItsConnectionIsReplacedRefusedOrClosed) {
  buildScene();
  const std::vector<std::uint8_t> file = document(engine, model());
  ZelkSync other;
  other.setModel(std::make_unique<ExportData>());
  const std::uint16_t port = startRenderer().port();
  auto connectWith = [&](ZelkSync& session, Script script) {
    standin->setScript(script);
    return session.connection().connect(port, kCmdSyncConnectV24, u"m");
  };
  const struct {
    const char* what;
    std::function<void()> end;
  } cases[] = {
      {"another session connects, then disconnects",
       [&] {
         ASSERT_EQ(connectWith(other, {}), SUCCESS);
         EXPECT_FALSE(transferBlockLeft()) << "gone with the replaced connection";
         disConnectSession(other);
         EXPECT_FALSE(hasConnected(other));
       }},
      {"another session's connect is refused",
       [&] { EXPECT_EQ(connectWith(other, {.connectAnswer = 2}), RENDER_BUSY_RENDERING); }},
      {"its own re-connect is refused",
       [&] { EXPECT_EQ(connectWith(engine, {.connectAnswer = 1}), USER_CANCEL); }},
      {"the link command", [&] { EXPECT_EQ(sendLinkFileCommand(port, u"f"), LinkFileSend::Sent); }},
  };
  std::size_t transfers = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    connect();
    ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
    ASSERT_TRUE(transferBlockLeft());
    c.end();
    EXPECT_FALSE(hasConnected(engine));
    EXPECT_FALSE(transferBlockLeft());

    connect();
    ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
    transfers += 2;
    const auto got = disconnectAndCollect(transfers);
    ASSERT_EQ(got.size(), transfers);
    for (std::size_t i = transfers - 2; i < transfers; ++i) {
      EXPECT_TRUE(got[i].complete) << i << got[i].note;
      EXPECT_EQ(zelk::standin::sceneDocument(got[i]), file) << i;
    }
  }
}

TEST_F(LiveSend, FaultsFailTheSendKeepTheSceneAndAllowANewConnection) {
  buildScene();
  model().instances[0]->transform = rotationZ90(500);  // a bake to undo on the failure path
  const ModelSnapshot before(model());
  struct Case {
    const char* what;
    AckFault fault;
    std::size_t after;
    bool withPaths;
  };
  // Acknowledgements 0 and 1 answer the records, 2-16 the three meshes, 17 (and 18) the end.
  const Case cases[] = {
      {"never acknowledges", AckFault::Never, 0, false},
      {"stalls after the instances", AckFault::Never, 2, true},
      {"closes at once", AckFault::Close, 0, false},
      {"closes mid-mesh", AckFault::Close, 4, false},
      {"closes before the last mesh's indices", AckFault::Close, 16, false},
      {"closes at the final acknowledgement", AckFault::Close, 17, false},
      {"closes between the two final acknowledgements", AckFault::Close, 18, true},
      {"dies mid-send", AckFault::Exit, 9, true},
  };
  std::size_t transfers = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connect(Script{.ackFault = c.fault, .ackFaultAfter = c.after});
    testing::internal::CaptureStderr();
    const LiveSendResult result =
        c.withPaths ? engine.sendRawWithInstancePaths(true) : engine.sendRaw(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "live send fail! the renderer did not acknowledge\n");
    EXPECT_EQ(result, LiveSendResult::TransferFailed);
    EXPECT_FALSE(engine.isConnected());
    EXPECT_FALSE(RenderSocket::instance().holdsConnection());
    EXPECT_EQ(ModelSnapshot(model()), before);
    EXPECT_TRUE(engine.preparation().generatedInstances().empty() &&
                engine.preparation().transformBackups().empty());
    EXPECT_FALSE(transferBlockLeft());
    EXPECT_TRUE(standin->waitForTransfers(++transfers, 5s));
    EXPECT_FALSE(standin->transfers().back().complete);

    // A new connection and send work, and deliver the whole scene.
    connect();
    EXPECT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
    const auto got = disconnectAndCollect(++transfers);
    ASSERT_EQ(got.size(), transfers);
    EXPECT_TRUE(got.back().complete) << got.back().note;
  }
}

TEST_F(LiveSend, AcknowledgementsInPiecesKeepTheExchangeInStep) {
  buildScene();
  const std::vector<std::uint8_t> file = document(engine, model());
  connect(Script{.ackFault = AckFault::Split});
  ASSERT_EQ(engine.sendRawWithInstancePaths(false), LiveSendResult::Sent);
  ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
  const auto got = disconnectAndCollect(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(zelk::standin::sceneDocument(got[0]), file);
  EXPECT_EQ(zelk::standin::sceneDocument(got[1]), file);
}

TEST_F(LiveSend, AFailureClosesTheConnectionOnlyOnceTheTransferHasBegun) {
  buildScene();
  auto failing = std::make_shared<FailingMaterial>(u"F");
  model().materials.insert(u"F", failing);
  model().addInstance(u"C", u"F", kIdentityTransform, u"/f");
  const ModelSnapshot before(model());
  connect();
  // name() runs for the block size (materials, then instances) and the instance paths; the
  // next call, for the material section, comes after the header and info were sent.
  failing->failAt = 4;
  testing::internal::CaptureStderr();
  EXPECT_EQ(engine.sendRaw(false), LiveSendResult::TransferFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "live send fail! material name unavailable\n");
  EXPECT_FALSE(engine.isConnected());
  EXPECT_EQ(ModelSnapshot(model()), before);
  ASSERT_TRUE(standin->waitForTransfers(1, 5s));
  EXPECT_FALSE(standin->transfers()[0].complete);

  // A failure before anything is sent (in the preparation of the merged copy, or the block
  // size) leaves the connection in step: the next send goes through.
  connect();
  failing->failAt = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(engine.sendProcessed(true), LiveSendResult::NotStarted);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(engine.isConnected());
  EXPECT_EQ(ModelSnapshot(model()), before);
  EXPECT_TRUE(engine.preparation().generatedInstances().empty() &&
              engine.preparation().transformBackups().empty());
  model().materials.eraseIf([](const auto& entry) { return entry.first == u"F"; });
  model().instances.pop_back();
  EXPECT_EQ(engine.sendProcessed(true), LiveSendResult::Sent);
  const auto got = disconnectAndCollect(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[1].complete) << got[1].note;
}

TEST_F(LiveSend, ABlockThatCannotBeMadeSendsNothingAndKeepsTheConnection) {
  buildScene();
  const ModelSnapshot before(model());
  connect();
  setRendererBlockPrefix("no/such/");  // a name the system refuses
  testing::internal::CaptureStderr();
  EXPECT_EQ(engine.sendRaw(true), LiveSendResult::NotStarted);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(engine.isConnected());
  EXPECT_EQ(ModelSnapshot(model()), before);
  setRendererBlockPrefix(prefix);
  EXPECT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
  const auto got = disconnectAndCollect(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].complete);
}

}  // namespace
