// The live send's transfer against the renderer stand-in: what arrives equals the scene file
// of the same scene, the exact sequence of sections and acknowledgements, the 64-bit block
// size, the transfer block kept, grown and renewed, and a renderer that fails a transfer or
// splits its acknowledgements.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/live/KeptTransferBlock.h"
#include "bridge/live/LiveSend.h"
#include "bridge/live/TransferBlock.h"
#include "tests/bridge/format/SceneDocument.h"
#include "tests/bridge/live/LiveSendTestSupport.h"
#include "tests/bridge/scene/SceneFixtures.h"

namespace {

using namespace livetest;
using namespace scene_fixtures;
using zelk::standin::AckFault;
using zelk::standin::ReceivedScene;

// One sync connection and the scene model its transfers send, as a session holds them.
class LiveSend : public LiveSendTest {
protected:
  void connect(Script script = {}) { LiveSendTest::connect(connection, script); }
  // One transfer of the model with the default info, as a session's send makes it after the
  // preparation; the connection is marked lost when the transfer found it gone or closed it.
  LiveSendResult transfer(bool withPaths = false) {
    bool connected = connection.connected();
    const std::u16string info = plainInfoJson(model);
    const LiveSendResult result =
        withPaths ? sendThroughDataBlockWithPaths(model, info, connected, connection.id())
                  : sendThroughDataBlock(model, info, connected, connection.id());
    if (!connected) connection.markLost();
    return result;
  }
  // Ends the connection as DisConnect does (its transfer block with it) and returns every
  // transfer the stand-in received on it.
  std::vector<ReceivedScene> disconnectAndCollect(std::size_t expected) {
    const std::size_t closed = standin->sessionsClosed();
    releaseTransferBlock(connection.id());
    connection.disconnect();
    return collect(closed, expected);
  }

  ExportData model;
  SyncConnection connection;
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

TEST_F(LiveSend, LaterSendsReuseTheBlockGrowItWhenNeededAndArriveWhole) {
  buildSendScene(model);
  const std::vector<std::uint8_t> small = sceneDocument(model);
  const std::uint64_t smallSize = dataBlockSize(model);
  connect();
  ASSERT_EQ(transfer(), LiveSendResult::Sent);
  const ino_t first = transferBlockInode();
  ASSERT_NE(first, 0u);
  ASSERT_EQ(transfer(), LiveSendResult::Sent);
  EXPECT_EQ(transferBlockInode(), first) << "the same block again";

  // A larger scene needs a larger block.
  addTriangles(model, u"D", 300000, 3.0f);  // arrays copied on several threads
  Instance* large = model.addInstance(u"D", u"Red", translation(0, 0, 4), u"/d");
  const std::vector<std::uint8_t> larger = sceneDocument(model);
  const std::uint64_t largerSize = dataBlockSize(model);
  ASSERT_GT(largerSize, smallSize + smallSize / 4);
  ASSERT_EQ(transfer(true), LiveSendResult::Sent);
  const ino_t grown = transferBlockInode();
  EXPECT_NE(grown, first);

  // A smaller one again reuses the larger block: the bytes past its sections are stale. The
  // deleted instance goes before the send and its mesh after it, as a session's send does.
  model.removeInstances({large});
  ASSERT_EQ(transfer(), LiveSendResult::Sent);
  model.pruneMeshes();
  EXPECT_EQ(transferBlockInode(), grown);
  EXPECT_EQ(sceneDocument(model), small) << "the large mesh went with its instance";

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
  addMaterial(model, u"Red");
  Mesh* small = addTriangles(model, u"A", 6000, 1.0f);
  model.addInstance(u"A", u"Red", kIdentityTransform, u"/a");
  connect();
  std::vector<std::vector<std::uint8_t>> sent;
  auto send = [&] {
    sent.push_back(sceneDocument(model));
    ASSERT_EQ(transfer(), LiveSendResult::Sent);
  };
  auto shift = [](Mesh* mesh) {
    for (float& p : mesh->positions) p += 0.5f;
    mesh->indices.front() ^= 1;
  };
  send();
  shift(small);  // same sizes: the same block, new bytes
  send();
  Mesh* large = addTriangles(model, u"D", 300000, 3.0f);
  model.addInstance(u"D", u"Red", translation(0, 0, 4), u"/d");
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
  buildSendScene(model);
  addTriangles(model, u"D", 300000, 3.0f);  // arrays large enough to be split
  model.addInstance(u"D", u"Red", translation(0, 0, 4), u"/d");
  connect();
  const std::vector<std::uint8_t> sent = sceneDocument(model);
  ASSERT_EQ(transfer(), LiveSendResult::Sent);
  const auto got = disconnectAndCollect(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].complete) << got[0].note;
  EXPECT_EQ(zelk::standin::sceneDocument(got[0]), sent);
}

TEST_F(LiveSend, AFailedSendRemovesTheBlockAndTheNextSendMakesANewOne) {
  buildSendScene(model);
  const std::vector<std::uint8_t> file = sceneDocument(model);
  // A plain transfer of this scene takes 18 acknowledgements: the second fails at its fifth.
  connect(Script{.ackFault = AckFault::Close, .ackFaultAfter = 18 + 4});
  ASSERT_EQ(transfer(), LiveSendResult::Sent);
  const ino_t kept = transferBlockInode();
  ASSERT_NE(kept, 0u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(transfer(), LiveSendResult::TransferFailed);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(transferBlockLeft());

  connect();
  ASSERT_EQ(transfer(), LiveSendResult::Sent);
  EXPECT_NE(transferBlockInode(), 0u);
  EXPECT_NE(transferBlockInode(), kept);
  const auto got = disconnectAndCollect(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(zelk::standin::sceneDocument(got[0]), file);
  EXPECT_FALSE(got[1].complete);
  EXPECT_TRUE(got[2].complete) << got[2].note;
  EXPECT_EQ(zelk::standin::sceneDocument(got[2]), file);
}

TEST_F(LiveSend, OneTriangleSendsTheExactSequence) {
  addMaterial(model, u"Red");
  addTriangles(model, u"box@1_Red", 3);
  model.addInstance(u"box@1_Red", u"Red", kIdentityTransform, u"/root/box");
  connect();
  const std::uint64_t bytesBefore = standin->sessionBytes();
  ASSERT_EQ(transfer(), LiveSendResult::Sent);
  const std::u16string info = plainInfoJson(model);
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

TEST_F(LiveSend, AcknowledgementsInPiecesKeepTheExchangeInStep) {
  buildSendScene(model);
  const std::vector<std::uint8_t> file = sceneDocument(model);
  connect(Script{.ackFault = AckFault::Split});
  ASSERT_EQ(transfer(true), LiveSendResult::Sent);
  ASSERT_EQ(transfer(), LiveSendResult::Sent);
  const auto got = disconnectAndCollect(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(zelk::standin::sceneDocument(got[0]), file);
  EXPECT_EQ(zelk::standin::sceneDocument(got[1]), file);
}

}  // namespace
