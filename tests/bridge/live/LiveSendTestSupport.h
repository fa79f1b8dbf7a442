#pragma once
// Shared set-up of the live-send tests: the renderer stand-in with a patient acknowledgement
// time-out, sync connections to it, and the transfer block under its private name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "bridge/link/RenderCommands.h"
#include "bridge/link/RenderSocket.h"
#include "bridge/link/SyncConnection.h"
#include "bridge/live/TransferBlock.h"
#include "tests/bridge/link/LinkTestSupport.h"

namespace livetest {

using namespace linktest;
using zelk::standin::Script;

class LiveSendTest : public LinkTest {
protected:
  void SetUp() override {
    LinkTest::SetUp();
    // Short enough for the renderer that never acknowledges, long enough for a loaded machine.
    zelk::linkTimeouts().acknowledgement = 1000ms;
  }

  // Starts the stand-in (once) and makes the sync connection `connection` to it.
  void connect(SyncConnection& connection, Script script = {}) {
    if (!standin) startRenderer();
    standin->setScript(script);
    ASSERT_EQ(connection.connect(zelkLinkState().port, kCmdSyncConnectV24, u"m"), SUCCESS);
  }
  // Once a connection has ended (its transfer block with it) after `closed` earlier ones:
  // every transfer the stand-in received, when it has `expected`.
  std::vector<zelk::standin::ReceivedScene> collect(std::size_t closed, std::size_t expected) {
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
};

}  // namespace livetest
