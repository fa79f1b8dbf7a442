#include "bridge/base/FreshVectors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

// Vectors holding `before` elements each (a start value of 7), resized to `after`: all on the
// calling thread when they are small, spread over the workers from 2 MiB in all.
struct Case {
  const char* name;
  std::vector<std::size_t> before, after;
};

TEST(ResizeFresh, ResizesKeepsZeroFillsThenFillsEachVectorOnce) {
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"small", {0, 3, 0}, {5, 3, 0}},
      {"large", {0, 1000, 0, 0, 5}, {1 << 20, 300000, 0, 7, 1 << 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int32_t>> vectors(c.before.size());
    FreshSizes<int32_t> wanted;
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      vectors[i].assign(c.before[i], 7);
      wanted.push_back({&vectors[i], c.after[i]});
    }
    std::vector<std::atomic<int>> calls(vectors.size());
    resizeFresh(wanted, [&](std::size_t i) {
      ++calls[i];
      std::vector<int32_t>& values = *wanted[i].first;
      // Kept elements first, then zeros: mark the new ones so the check below sees them.
      for (std::size_t k = c.before[i]; k < values.size(); ++k) {
        ASSERT_EQ(values[k], 0);
        values[k] = static_cast<int32_t>(k);
      }
    });
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      EXPECT_EQ(calls[i], 1);
      ASSERT_EQ(vectors[i].size(), c.after[i]);
      for (std::size_t k = 0; k < c.after[i]; ++k) {
        ASSERT_EQ(vectors[i][k], k < c.before[i] ? 7 : static_cast<int32_t>(k)) << i << " " << k;
      }
    }
  }
}

}  // namespace
