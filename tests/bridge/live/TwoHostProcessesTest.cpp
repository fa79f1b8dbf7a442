// Two host processes on one machine send in turn to one renderer. The transfer block's name is
// one per machine, so each process may reuse and remove only the block it made itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "bridge/live/LiveSend.h"
#include "bridge/live/TransferBlock.h"
#include "tests/bridge/link/LinkTestSupport.h"
#include "tests/fixtures/ChildProcess.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

using namespace linktest;
using zelktest::ChildProcess;

class TwoHostProcesses : public LinkTest {
protected:
  void SetUp() override {
    LinkTest::SetUp();
    zelk::standin::StandinOptions options;
    options.blockPrefix = prefix;
    options.concurrentSessions = true;  // both hosts hold a connection at once
    standin = std::make_unique<zelk::standin::RendererStandin>(options);
    port = std::to_string(standin->port());
  }
  // The block under the transfer-block name now, 0 when there is none.
  ino_t blockInode() const {
    struct stat st {};
    const std::string path = "/dev/shm/" + prefix + std::string(kTransferBlockName);
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  std::string port;
  const std::string sent = std::to_string(static_cast<int>(LiveSendResult::Sent));
  zelktest::ScratchFolder folder;
};

TEST_F(TwoHostProcesses, EachTransferIsItsOwnSceneAndDisConnectLeavesTheOthersBlock) {
  std::map<std::string, std::unique_ptr<ChildProcess>> hosts;
  for (const char* tag : {"p1", "p2"}) {
    hosts[tag] =
        std::make_unique<ChildProcess>(ZELK_HOST_SENDER, std::vector<std::string>{prefix, tag});
    ASSERT_EQ(hosts[tag]->ask("connect " + port), "0") << tag;
  }
  ChildProcess& p1 = *hosts["p1"];
  ChildProcess& p2 = *hosts["p2"];
  // Scenes of the same size: every section of one fits the other's block.
  for (ChildProcess* host : {&p1, &p2, &p1, &p2}) ASSERT_EQ(host->ask("send"), sent);
  EXPECT_EQ(p1.ask("connected"), "1") << "each process keeps its own connection";

  const ino_t p2Block = blockInode();
  ASSERT_NE(p2Block, 0u);
  ASSERT_EQ(p1.ask("disconnect"), "ok");
  EXPECT_EQ(blockInode(), p2Block) << "P1's DisConnect left P2's block";
  ASSERT_EQ(p2.ask("send"), sent);
  EXPECT_EQ(blockInode(), p2Block) << "P2 reused its own block";
  EXPECT_EQ(p2.ask("connected"), "1");
  ASSERT_EQ(p2.ask("disconnect"), "ok");
  EXPECT_EQ(blockInode(), 0u);

  // Both connections have ended, so every transfer is complete (P1: 2, P2: 3); each is told
  // by its info, which travels on its own connection, never through the block.
  ASSERT_TRUE(standin->waitForTransfers(5, 10s));
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& [tag, host] : hosts) {
    const std::string path = (folder / (tag + ".zelkmesh")).string();
    ASSERT_EQ(host->ask("save " + path), "1");
    const std::string bytes = zelktest::readFile(path);
    files[tag].assign(bytes.begin(), bytes.end());
  }
  ASSERT_NE(files["p1"], files["p2"]);
  ASSERT_EQ(files["p1"].size(), files["p2"].size());
  std::map<std::string, int> counts;
  for (const zelk::standin::ReceivedScene& scene : standin->transfers()) {
    const std::string tag = scene.info.find(u"/textures/p1") != std::u16string::npos ? "p1" : "p2";
    ++counts[tag];
    EXPECT_TRUE(scene.complete) << tag << ": " << scene.note;
    EXPECT_EQ(zelk::standin::sceneDocument(scene), files[tag])
        << tag << " transfer " << counts[tag];
  }
  EXPECT_EQ(counts["p1"], 2);
  EXPECT_EQ(counts["p2"], 3);
}

}  // namespace
