#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <random>
#include <vector>

#include "guarded.h"
#include "isa_param.h"
#include "ku/ku.h"

namespace {

using kutest::Guarded;

uint64_t referenceSum(const uint32_t* w, int32_t n) {
  uint64_t s = 0;
  for (int32_t i = 0; i < n; ++i) s += w[i];
  return s;
}

class SumU32 : public kutest::IsaTest {};

TEST_P(SumU32, MatchesReferenceForEveryTailLength) {
  std::mt19937 rng(42);
  for (int32_t n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 1000, 4099}) {
    Guarded<uint32_t> words{size_t(n)};  // the last word touches the guard page
    for (int32_t i = 0; i < n; ++i) words[i] = rng();
    EXPECT_EQ(KU_CALL(isa(), sumU32, words.data(), n), referenceSum(words.data(), n)) << n;
  }
}

TEST_P(SumU32, CountZeroOrNegativeReadsNothing) {
  EXPECT_EQ(KU_CALL(isa(), sumU32, nullptr, 0), 0u);
  EXPECT_EQ(KU_CALL(isa(), sumU32, nullptr, -5), 0u);
}

TEST_P(SumU32, WordsAreUnsignedAndTheSumDoesNotWrap) {
  const uint32_t one = 0xFFFFFFFFu;
  EXPECT_EQ(KU_CALL(isa(), sumU32, &one, 1), 0xFFFFFFFFull);
  std::vector<uint32_t> big(size_t(1) << 20, 0xFFFFFFFFu);
  EXPECT_EQ(KU_CALL(isa(), sumU32, big.data(), int32_t(big.size())), (1ull << 52) - (1ull << 20));
}

TEST_P(SumU32, UnalignedStartGivesTheSameSum) {
  std::mt19937 rng(7);
  std::vector<uint32_t> words(37);
  for (auto& w : words) w = rng();
  for (size_t shift = 1; shift < 4; ++shift) {
    // Move the block one to three bytes off a word boundary, still ending at the guard page.
    Guarded<uint8_t> shifted{words.size() * 4 + shift};
    std::memcpy(shifted.data() + shift, words.data(), words.size() * 4);
    const auto* p = reinterpret_cast<const uint32_t*>(shifted.data() + shift);
    EXPECT_EQ(KU_CALL(isa(), sumU32, p, int32_t(words.size())), referenceSum(words.data(), 37));
  }
}

KU_INSTANTIATE_ISA(SumU32);

TEST(Checksum, CountsWholeWordsOnly) {
  const uint8_t bytes[8] = {1, 0, 0, 0, 9, 9, 9, 9};
  EXPECT_EQ(ku::checksum(bytes, 7), 1u);  // only the first word
  EXPECT_EQ(ku::checksum(bytes, 3), 0u);
  EXPECT_EQ(ku::checksum(nullptr, 0), 0u);
  const uint8_t other[8] = {1, 0, 0, 0, 9, 9, 9, 0};
  EXPECT_EQ(ku::checksum(bytes, 7), ku::checksum(other, 7));
}

// Skipped under emulation (too slow there): 8 GiB of never-written pages, read through the
// huge zero page where available, with one word set at each end. A word count past 2^31
// must not wrap to a negative count (checksum 0) or a partial sum.
TEST(ChecksumHuge, BlocksOf8GiBAndMoreSumEveryWord) {
  const size_t bytes = (size_t(1) << 33) + 8;
  void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) GTEST_SKIP() << "no 8 GiB of address space";
  madvise(map, bytes, MADV_HUGEPAGE);
  auto* words = static_cast<uint32_t*>(map);
  words[0] = 5;
  words[bytes / 4 - 1] = 7;
  EXPECT_EQ(ku::checksum(map, bytes), 12u);
  munmap(map, bytes);
}

}  // namespace
