#include "platform/FreshPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The requests are hints that map pages: whatever the ranges (unaligned, a few bytes apart,
// touching, empty, several huge pages long), every byte inside and around them is kept.
TEST(FreshPages, AdviceAndMappingChangeNoByte) {
  constexpr std::size_t kBytes = std::size_t{12} << 20;
  std::unique_ptr<std::byte[]> block(new std::byte[kBytes]);
  std::byte* base = block.get();
  for (std::size_t i = 0; i < kBytes; ++i) base[i] = static_cast<std::byte>((i * 131) ^ (i >> 12));
  const std::vector<platform::ByteRange> ranges = {
      {base + 100, (std::size_t{3} << 20) + 5},         // unaligned, past a huge page
      {base + (std::size_t{3} << 20) + 121, 4000},      // 16 bytes after the first
      {base + (std::size_t{3} << 20) + 4121, 1 << 20},  // touching the second
      {base + (std::size_t{6} << 20), std::size_t{5} << 20},
      {base + 17, 0},
      {nullptr, 4096},
  };
  platform::adviseHugePages(ranges);
  for (const platform::ByteRange& range : ranges) platform::populatePages(range);
  for (std::size_t i = 0; i < kBytes; ++i) {
    ASSERT_EQ(base[i], static_cast<std::byte>((i * 131) ^ (i >> 12))) << "byte " << i;
  }
}

}  // namespace
