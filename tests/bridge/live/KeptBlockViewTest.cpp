// The renderer stand-in's kept view of the transfer block: reused while the name holds the same
// block of the same size, so it must still show the bytes written last; mapped afresh when the
// block was replaced, resized or removed, so it never shows a block the sender has left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/SharedMemoryBlock.h"
#include "tests/fixtures/KeptBlockView.h"

namespace {

using platform::SharedMemoryBlock;
using zelk::standin::KeptBlockView;

const std::string kName = "zelktest" + std::to_string(::getpid()) + "_view";

void fill(SharedMemoryBlock& block, std::uint8_t value) {
  std::memset(block.data(), value, static_cast<std::size_t>(block.size()));
}

// A new block under the name in place of `block`.
void renew(SharedMemoryBlock& block, std::uint64_t size, std::uint8_t value) {
  SharedMemoryBlock::unlink(kName);
  block = SharedMemoryBlock::create(kName, size);
  fill(block, value);
}

TEST(KeptBlockView, KeepsItsMappingOnlyWhileTheNameHoldsTheSameBlockOfTheSameSize) {
  SharedMemoryBlock::unlink(kName);
  KeptBlockView view(kName);
  EXPECT_TRUE(view.open().empty()) << "no block yet";

  SharedMemoryBlock block = SharedMemoryBlock::create(kName, 8192);
  ASSERT_TRUE(block.valid());
  // Each step changes the block under the name, then opens the view: what it must show and
  // whether that took a fresh mapping.
  struct Step {
    const char* what;
    void (*change)(SharedMemoryBlock&);
    std::uint64_t size;
    std::uint8_t byte;
    bool remapped;
  };
  const Step steps[] = {
      {"first open", [](SharedMemoryBlock& b) { fill(b, 1); }, 8192, 1, true},
      {"same block, new bytes", [](SharedMemoryBlock& b) { fill(b, 2); }, 8192, 2, false},
      {"same block, unchanged", [](SharedMemoryBlock&) {}, 8192, 2, false},
      {"replaced by a larger block", [](SharedMemoryBlock& b) { renew(b, 3 * 8192, 3); }, 3 * 8192,
       3, true},
      {"replaced by one of the same size", [](SharedMemoryBlock& b) { renew(b, 3 * 8192, 4); },
       3 * 8192, 4, true},
      {"the same block resized",
       [](SharedMemoryBlock& b) {
         b = SharedMemoryBlock::create(kName, 4 * 8192);  // resizes the existing block
         fill(b, 5);
       },
       4 * 8192, 5, true},
      {"larger block, new bytes", [](SharedMemoryBlock& b) { fill(b, 6); }, 4 * 8192, 6, false},
  };
  for (const Step& step : steps) {
    step.change(block);
    ASSERT_TRUE(block.valid()) << step.what;
    const std::size_t before = view.mappings();
    const auto seen = view.open();
    ASSERT_EQ(seen.size(), step.size) << step.what;
    EXPECT_EQ(std::vector<std::uint8_t>(seen.begin(), seen.end()),
              std::vector<std::uint8_t>(seen.size(), step.byte))
        << step.what;
    EXPECT_EQ(view.mappings(), before + (step.remapped ? 1 : 0)) << step.what;
  }

  SharedMemoryBlock::unlink(kName);
  EXPECT_TRUE(view.open().empty()) << "a removed block is not shown";
  renew(block, 8192, 7);
  const std::size_t before = view.mappings();
  ASSERT_EQ(view.open().size(), 8192u);
  EXPECT_EQ(view.open()[8191], 7);
  EXPECT_EQ(view.mappings(), before + 1);
  SharedMemoryBlock::unlink(kName);
}

}  // namespace
