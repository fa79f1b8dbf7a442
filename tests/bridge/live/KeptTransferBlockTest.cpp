// The kept transfer block: reused on one connection, grown with room to spare, replaced by
// another connection's send, removed only for its own connection, never reused or removed once
// another process has put a block of its own under the name; and the copies into it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/format/WirePrimitives.h"
#include "bridge/link/RenderBlocks.h"
#include "bridge/live/BlockCopy.h"
#include "bridge/live/KeptTransferBlock.h"

namespace {

class KeptTransferBlockTest : public ::testing::Test {
protected:
  void SetUp() override { setRendererBlockPrefix(prefix); }
  void TearDown() override {
    releaseTransferBlock(1);
    releaseTransferBlock(2);
  }
  bool blockLeft() const { return std::filesystem::exists("/dev/shm/" + name()); }
  std::string name() const { return prefix + std::string(kTransferBlockName); }

  std::string prefix = "zelktest" + std::to_string(::getpid()) + "_kept_";
};

TEST_F(KeptTransferBlockTest, ReusedGrownReplacedAndReleasedPerConnection) {
  TransferBlock* block = keptTransferBlock(1, 1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->size(), 1000u) << "a first block is exactly as large as asked";
  std::memset(block->data(), 7, 1000);
  EXPECT_EQ(keptTransferBlock(1, 600), block);
  EXPECT_EQ(block->size(), 1000u);
  EXPECT_EQ(block->data()[999], 7) << "reused, not made afresh";

  // Growth: a quarter more than the old block, or what the send needs when that is more.
  EXPECT_EQ(keptTransferBlock(1, 1001)->size(), 1250u);
  EXPECT_EQ(keptTransferBlock(1, 5000)->size(), 5000u);

  // Another connection's send replaces it at the size that send needs.
  EXPECT_EQ(keptTransferBlock(2, 100)->size(), 100u);
  releaseTransferBlock(1);
  EXPECT_TRUE(blockLeft()) << "connection 1 no longer owns the block";
  EXPECT_EQ(keptTransferBlockSize(), 100u);
  releaseTransferBlock(2);
  EXPECT_FALSE(blockLeft());
  EXPECT_EQ(keptTransferBlockSize(), 0u);

  // A block that cannot be made leaves none kept.
  ASSERT_NE(keptTransferBlock(1, 100), nullptr);
  EXPECT_EQ(keptTransferBlock(1, 1ull << 50), nullptr);
  EXPECT_FALSE(blockLeft());
  EXPECT_EQ(keptTransferBlockSize(), 0u);
}

TEST_F(KeptTransferBlockTest, ABlockAnotherProcessPutUnderTheNameIsNeitherReusedNorRemoved) {
  // What another host process's first send does: removes the name, makes a block under it.
  auto otherProcessSends = [&] {
    platform::SharedMemoryBlock::unlink(name());
    platform::SharedMemoryBlock other = platform::SharedMemoryBlock::create(name(), 1000);
    std::memset(other.data(), 0x22, 1000);
    return other;
  };
  TransferBlock* block = keptTransferBlock(1, 1000);
  ASSERT_NE(block, nullptr);
  std::memset(block->data(), 0x11, 1000);
  platform::SharedMemoryBlock other = otherProcessSends();
  EXPECT_FALSE(block->holdsName());

  // The next send makes a block of its own again, as large as asked (nothing to grow), and the
  // renderer finds that one under the name.
  block = keptTransferBlock(1, 600);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->size(), 600u);
  EXPECT_TRUE(block->holdsName());
  EXPECT_FALSE(other.isNamed(name()));
  block->data()[0] = 0x33;
  platform::SharedMemoryBlock seen;
  ASSERT_EQ(platform::SharedMemoryBlock::openExisting(
                name(), 1, platform::SharedMemoryBlock::Access::ReadOnly, seen),
            platform::SharedMemoryBlock::OpenStatus::Ok);
  EXPECT_EQ(seen.data()[0], 0x33);

  // Released after another process's send: that process's block keeps its name.
  other = otherProcessSends();
  releaseTransferBlock(1);
  EXPECT_EQ(keptTransferBlockSize(), 0u);
  EXPECT_TRUE(other.isNamed(name()));
  EXPECT_TRUE(platform::SharedMemoryBlock::unlink(name()));
}

TEST(BlockCopy, CopiesEveryByteInPlaceAndRefusesWhatDoesNotFit) {
  // Sizes below and above the point where the copy goes to several threads, odd lengths.
  for (std::size_t bytes :
       {std::size_t{0}, std::size_t{13}, std::size_t{1} << 20, (std::size_t{5} << 20) + 3}) {
    std::vector<std::uint8_t> source(bytes);
    std::iota(source.begin(), source.end(), std::uint8_t{1});
    std::vector<std::uint8_t> block(bytes + 8, 0xEE);
    copyIntoBlock(block.data(), bytes + 4, source.data(), bytes);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), block.begin())) << bytes;
    EXPECT_EQ(block[bytes], 0xEE) << bytes;
    EXPECT_THROW(copyIntoBlock(block.data(), bytes, source.data(), bytes + 1), std::length_error);
  }
  std::vector<std::uint8_t> block(8, 0);
  std::uint8_t* cursor = block.data();
  const ByteWriter write = blockWriter(cursor, block.data() + block.size());
  write("abcde", 5);
  EXPECT_THROW(write("xyzw", 4), std::length_error);
  EXPECT_EQ(cursor, block.data() + 5);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 8), std::string("abcde\0\0\0", 8));
}

TEST(BlockCopy, ShareMemWriterAdvancesTheCursorAndNeverPassesTheEnd) {
  std::vector<uint8_t> block(10, 0xAA);
  uint8_t* cursor = block.data();
  const ByteWriter writer = blockWriter(cursor, block.data() + block.size());
  writeString(u"ab", writer);
  EXPECT_EQ(cursor, block.data() + 8);
  EXPECT_THROW(writeInt(7, writer), std::length_error);
  EXPECT_EQ(cursor, block.data() + 8);
  EXPECT_EQ(block[8], 0xAA);  // nothing copied past what fits
}

}  // namespace
