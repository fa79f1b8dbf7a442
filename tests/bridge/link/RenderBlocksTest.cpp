// Reading the renderer's status and port blocks into the link state.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/bridge/link/LinkTestSupport.h"
#include "platform/SharedMemoryBlock.h"

namespace {

using namespace linktest;
using platform::SharedMemoryBlock;

// Fixture that publishes status and port blocks under the per-test prefix and unlinks every name
// it published in TearDown, so no block outlives the test in /dev/shm.
class RenderBlocksTest : public LinkTest {
protected:
  // Prefix plus the block name constant gives the same name the reader looks up after SetUp's
  // setRendererBlockPrefix.
  std::string statusName() const { return prefix + std::string(kStatusBlockName); }
  std::string portName() const { return prefix + std::string(kPortBlockName); }

  // Publishes a status block holding `bytes` (any length, as a renderer might leave it).
  SharedMemoryBlock publish(const std::string& name, std::vector<std::uint8_t> bytes) {
    // The block is sized to exactly bytes.size(), so tests can publish blocks shorter than the
    // words the reader expects.
    SharedMemoryBlock block = SharedMemoryBlock::create(name, bytes.size());
    EXPECT_TRUE(block.valid());
    std::memcpy(block.data(), bytes.data(), bytes.size());
    created.push_back(name);
    return block;
  }
  void TearDown() override {
    // Unlinking runs even when a test failed part way, since every published name was recorded
    // first.
    for (auto& n : created) SharedMemoryBlock::unlink(n);
    LinkTest::TearDown();
  }
  std::vector<std::string> created;
};

TEST_F(RenderBlocksTest, MissingBlocksReportNotRunningAndAreNeverCreated) {
  auto& state = zelkLinkState();
  state.renderStatus = ZelkRenderInProject;
  state.userCancel = 5;
  state.port = 1234;

  // Both the clearing and the plain read are tried; the blockExists checks below show that neither
  // one creates the block.
  EXPECT_FALSE(readRenderStatus(false));
  EXPECT_FALSE(readRenderStatus(true));
  EXPECT_EQ(state.renderStatus, ZelkRenderNotOpen);
  EXPECT_EQ(state.userCancel, 5) << "a missing block leaves the cancel value alone";

  // A missing port block prints exactly one error line and leaves the known port as it was, unlike
  // the short block case below, which sets it to 0.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(readRenderPort(state));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Port share mem error!\n");
  EXPECT_EQ(state.port, 1234);

  EXPECT_FALSE(blockExists(statusName()));
  EXPECT_FALSE(blockExists(portName()));
}

// Status block bytes, whether the read clears the flag, and what must follow.
struct StatusCase {
  // Raw bytes published as the status block.
  std::vector<std::uint8_t> bytes;
  // Whether readRenderStatus is asked to clear the cancel flag.
  bool clear;
  ZelkRenderStatus status;
  std::uint16_t userCancel;
  // Whole block contents expected after the read.
  std::vector<std::uint8_t> bytesAfter;
};

// Bytes 0-1 are the little-endian status and bytes 2-3 the cancel flag; for example
// {0x34,0x12,2,0,9,9} reads as status 0x1234 with cancel 2, and clearing zeroes only bytes 2-3,
// leaving the trailing 9,9.
TEST_F(RenderBlocksTest, StatusValuesAndTheCancelFlag) {
  const StatusCase cases[] = {
      {{4, 0, 1, 0}, true, ZelkRenderInProject, 1, {4, 0, 0, 0}},
      {{4, 0, 1, 0}, false, ZelkRenderInProject, 1, {4, 0, 1, 0}},
      {{1, 0, 0, 0}, true, ZelkRenderNotInProject, 0, {1, 0, 0, 0}},
      {{7, 0, 0, 1},
       false,
       static_cast<ZelkRenderStatus>(7),
       0x100,
       {7, 0, 0, 1}},  // unlisted kept
      {{10, 0, 0xff, 0xff}, true, ZelkRenderHardwareChecking, 0xffff, {10, 0, 0, 0}},
      {{0x34, 0x12, 2, 0, 9, 9},
       true,
       static_cast<ZelkRenderStatus>(0x1234),
       2,
       {0x34, 0x12, 0, 0, 9, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes) + (c.clear ? " clear" : " keep"));
    SharedMemoryBlock block = publish(statusName(), c.bytes);
    EXPECT_TRUE(readRenderStatus(c.clear));
    EXPECT_EQ(zelkLinkState().renderStatus, c.status);
    EXPECT_EQ(zelkLinkState().userCancel, c.userCancel);
    EXPECT_EQ(std::vector<std::uint8_t>(block.data(), block.data() + block.size()), c.bytesAfter);
  }
}

TEST_F(RenderBlocksTest, PortValuesIncludingNoServer) {
  // The port is two little-endian bytes; 12121 is 0x2F59 and is published as {0x59,0x2F}.
  for (std::uint16_t port : {std::uint16_t{0xFFFF}, std::uint16_t{12121}, std::uint16_t{1}}) {
    SharedMemoryBlock block =
        publish(portName(), {std::uint8_t(port & 0xff), std::uint8_t(port >> 8)});
    EXPECT_TRUE(readRenderPort(zelkLinkState()));
    EXPECT_EQ(zelkLinkState().port, port);
  }
}

TEST_F(RenderBlocksTest, ShortOrForeignBlocksAreUnusableNotFatal) {
  auto& state = zelkLinkState();
  // Shorter than the words read: without the size check these reads fault (SIGBUS).
  for (std::size_t size : {1u, 3u}) {
    // Blocks of 1 or 3 bytes are shorter than the status and cancel words; the read fails, reports
    // NotOpen and leaves the cancel value alone.
    SharedMemoryBlock status = publish(statusName(), std::vector<std::uint8_t>(size, 4));
    state.renderStatus = ZelkRenderInProject;
    state.userCancel = 3;
    EXPECT_FALSE(readRenderStatus(true));
    EXPECT_EQ(state.renderStatus, ZelkRenderNotOpen);
    EXPECT_EQ(state.userCancel, 3);
  }
  // A one-byte port block fails, and unlike a missing one it resets the port to 0.
  SharedMemoryBlock port = publish(portName(), {0x39});
  state.port = 5000;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(readRenderPort(state));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Port share mem error!\n");
  EXPECT_EQ(state.port, 0);

  // A block another user published under the well-known name is not trusted.
  if (::geteuid() != 0) GTEST_SKIP() << "changing a block's owner needs root";
  SharedMemoryBlock status = publish(statusName(), {4, 0, 1, 0});
  // Changing the block's owner to uid 4242 makes it look as if another user published it, which is
  // why the test skips when not run as root.
  ASSERT_EQ(::chown(("/dev/shm/" + statusName()).c_str(), 4242, 4242), 0);
  EXPECT_FALSE(readRenderStatus(true));
  EXPECT_EQ(status.data()[2], 1) << "a foreign block is never written";
}

// The renderer raises the cancel flag again as soon as it sees it cleared; the plug-in reads
// with clearing. Every raise must be seen exactly once: a read-then-store clear would drop
// the raises that land between its two accesses.
TEST_F(RenderBlocksTest, ClearingTheCancelFlagNeverLosesARaise) {
  SharedMemoryBlock block = publish(statusName(), {1, 0, 0, 0});
  constexpr int kRaises = 3000;
  std::atomic<bool> done{false};
  std::thread renderer([&] {
    std::atomic_ref<std::uint16_t> flag(*reinterpret_cast<std::uint16_t*>(block.data() + 2));
    for (int i = 0; i < kRaises; ++i) {
      while (flag.load() != 0) std::this_thread::yield();
      flag.store(1);
    }
    done = true;
  });
  int seen = 0;
  for (;;) {
    // done is loaded before the read, so once it is true, that read either sees the last raise or
    // finds the word already cleared.
    const bool finished = done.load();
    ASSERT_TRUE(readRenderStatus(true));
    // Each read that found the flag raised counts as one raise seen.
    seen += zelkLinkState().userCancel != 0;
    if (finished &&
        std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(block.data() + 2))
                .load() == 0)
      break;
  }
  renderer.join();
  EXPECT_EQ(seen, kRaises);
}

// Values the shared link state holds after SetUp's reset, with no renderer started.
TEST_F(RenderBlocksTest, LinkStateIsOneRecordWithItsValuesAtLoad) {
  const ZelkLinkState& s = zelkLinkState();
  EXPECT_EQ(s.syncMode, SyncMode::SOCKET);
  EXPECT_EQ(s.port, 0xFFFF);
  EXPECT_EQ(s.renderStatus, ZelkRenderNotOpen);
  EXPECT_EQ(s.userCancel, 0);
  EXPECT_TRUE(s.installDir.empty() && s.linkFilePath.empty() && s.modelFilePath.empty());
  EXPECT_TRUE(dccPluginInfo().empty());
  EXPECT_EQ(&zelkLinkState(), &s);
}

}  // namespace
