// The engine's live sends against the renderer stand-in: the raw, raw-with-paths and processed
// sends deliver the scene file of what they send, with carrier instances and bakes that are
// gone afterwards; deleted instances, nothing to send and no connection; sessions whose
// connection was replaced or ended; and faults that fail a send but keep the scene model.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "bridge/link/RenderCommands.h"
#include "bridge/link/RenderSocket.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/session/LiveSession.h"
#include "bridge/session/SessionRegistry.h"
#include "bridge/session/ZelkSync.h"
#include "tests/bridge/format/SceneDocument.h"
#include "tests/bridge/live/LiveSendTestSupport.h"
#include "tests/bridge/scene/SceneFixtures.h"

namespace {

using namespace livetest;
using namespace scene_fixtures;
using zelk::standin::AckFault;
using zelk::standin::ReceivedScene;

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

class LiveSend : public LiveSendTest {
protected:
  LiveSend() { engine.setModel(std::make_unique<ExportData>()); }
  ExportData& model() { return *engine.model(); }

  void connect(Script script = {}) { LiveSendTest::connect(engine.connection(), script); }
  // Ends the connection with DisConnect and returns every transfer the stand-in received on it.
  std::vector<ReceivedScene> disconnectAndCollect(std::size_t expected) {
    const std::size_t closed = standin->sessionsClosed();
    disConnectSession(engine);
    return collect(closed, expected);
  }

  // The fault tests' scene (one instance's transform is baked, so a failed send has something
  // to undo), sent once normally: what the renderer received. It tells how many
  // acknowledgements the scene takes (the bake adds a mesh) and what a whole transfer holds.
  ReceivedScene sendBakedSceneOnce() {
    buildSendScene(model());
    model().instances[0]->transform = rotationZ90(500);
    connect();
    EXPECT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
    const std::vector<ReceivedScene> got = disconnectAndCollect(1);
    if (got.empty()) ADD_FAILURE() << "the normal send did not arrive";
    return got.empty() ? ReceivedScene{} : got.back();
  }

  // A raw send that must fail with the one line "live send fail! " + `why`, and leave what
  // every failed send leaves: no connection, the scene model as it was, nothing prepared.
  void expectRawSendFails(bool withPaths, bool genMatInstances, const std::string& why,
                          const ModelSnapshot& before) {
    testing::internal::CaptureStderr();
    const LiveSendResult result = withPaths ? engine.sendRawWithInstancePaths(genMatInstances)
                                            : engine.sendRaw(genMatInstances);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "live send fail! " + why + "\n");
    EXPECT_EQ(result, LiveSendResult::TransferFailed);
    EXPECT_FALSE(engine.isConnected());
    EXPECT_FALSE(RenderSocket::instance().holdsConnection());
    EXPECT_EQ(ModelSnapshot(model()), before);
    EXPECT_TRUE(engine.preparation().generatedInstances().empty() &&
                engine.preparation().transformBackups().empty());
  }

  ZelkSync engine;
};

TEST_F(LiveSend, WhatArrivesEqualsTheSceneFileForEachVariant) {
  buildSendScene(model());
  const std::vector<std::uint8_t> file = sceneDocument(model());
  ExportData merged = model();
  mergeByMaterial(merged);
  merged.pruneMeshes();
  const std::vector<std::uint8_t> processedFile = sceneDocument(merged);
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

TEST_F(LiveSend, CarrierInstancesTravelAndAreGoneAfterwards) {
  buildSendScene(model());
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
  buildSendScene(model());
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
  buildSendScene(model());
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
  buildSendScene(model());
  const std::vector<std::uint8_t> file = sceneDocument(model());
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
  const std::size_t plain = sendBakedSceneOnce().acknowledgements;
  const ModelSnapshot before(model());
  std::size_t transfers = 1;
  struct Case {
    const char* what;
    AckFault fault;
    std::size_t after;
    bool withPaths;
  };
  // Acknowledgements 0 and 1 answer the records, then five per mesh, then the final one of a
  // plain send (index plain - 1), or the path section's and the final one.
  const Case cases[] = {
      {"never acknowledges", AckFault::Never, 0, false},
      {"stalls after the instances", AckFault::Never, 2, true},
      {"closes at once", AckFault::Close, 0, false},
      {"closes mid-mesh", AckFault::Close, 4, false},
      {"closes before the last mesh's indices", AckFault::Close, plain - 2, false},
      {"closes at the final acknowledgement", AckFault::Close, plain - 1, false},
      {"closes between the two final acknowledgements", AckFault::Close, plain, true},
      {"dies mid-send", AckFault::Exit, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connect(Script{.ackFault = c.fault, .ackFaultAfter = c.after});
    expectRawSendFails(c.withPaths, true, "the renderer did not acknowledge", before);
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

// Another host process's send puts a block of its own under the transfer block's name while
// this send runs (the renderer acts for it just before an acknowledgement): the renderer may
// have read that block, so the send fails as any failed send does, and the other block keeps
// its name.
TEST_F(LiveSend, ABlockAnotherProcessPutsUnderTheNameMidSendFailsTheSend) {
  const ReceivedScene first = sendBakedSceneOnce();
  const ModelSnapshot before(model());
  std::size_t transfers = 1;
  const std::vector<std::uint8_t> normal = zelk::standin::sceneDocument(first);

  struct Case {
    const char* what;
    std::size_t after;  // acknowledgements since the connect
    bool withPaths;
    bool sentBefore;  // a first send made the block that the failing send reuses
  };
  // Acknowledgements 0 and 1 answer the records, then five per mesh, then the final one of a
  // plain send (index plain - 1), or the path section's and the final one.
  const std::size_t plain = first.acknowledgements;
  ASSERT_GT(plain, 2u + 5 * 2 + 1) << "two meshes at least";
  const Case cases[] = {
      {"at the materials", 0, false, false},
      {"in the second mesh, into the kept block", plain + 2 + 5 + 2, true, true},
      {"at the final acknowledgement", plain - 1, false, false},
      {"at the second final acknowledgement", plain, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connect(Script{.ackFault = AckFault::ReplaceBlock, .ackFaultAfter = c.after});
    if (c.sentBefore) {
      ASSERT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
      ++transfers;
    }
    expectRawSendFails(c.withPaths, false, "another process replaced the transfer block", before);
    EXPECT_TRUE(standin->replacementHoldsName()) << "the other process's block stays in place";
    EXPECT_TRUE(standin->waitForTransfers(++transfers, 5s));

    // A new connection's send delivers what a normal send does.
    connect();
    EXPECT_EQ(engine.sendRaw(false), LiveSendResult::Sent);
    const auto got = disconnectAndCollect(++transfers);
    ASSERT_EQ(got.size(), transfers);
    EXPECT_TRUE(got.back().complete) << got.back().note;
    EXPECT_EQ(zelk::standin::sceneDocument(got.back()), normal);
  }
}

TEST_F(LiveSend, AFailureClosesTheConnectionOnlyOnceTheTransferHasBegun) {
  buildSendScene(model());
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
  buildSendScene(model());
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
