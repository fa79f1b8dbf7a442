// Block starts of very large meshes: 24 floats per triangle pass 2^31 long before a mesh
// reaches 2^31 triangles, so the offsets must be computed in 64 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "meshgather/tri_layout.h"

TEST(BlockStarts, OffsetsBeyondThirtyTwoBits) {
  // 150 million triangles: block 1 starts at 2.4e9 floats, beyond INT32_MAX.
  const std::vector<std::int64_t> counts{100'000'000, 0, 50'000'000, 3};
  std::vector<zelk::BlockStart> starts(counts.size());
  zelk::blockStarts(counts, starts);
  EXPECT_EQ(starts[0].co, 0);
  EXPECT_EQ(starts[0].no, 900'000'000);
  EXPECT_EQ(starts[0].uv, 1'800'000'000);
  EXPECT_EQ(starts[1].co, 2'400'000'000);
  EXPECT_EQ(starts[1].no, 2'400'000'000);
  EXPECT_EQ(starts[2].co, 2'400'000'000);
  EXPECT_EQ(starts[2].no, 2'850'000'000);
  EXPECT_EQ(starts[2].uv, 3'300'000'000);
  EXPECT_EQ(starts[3].co, 3'600'000'000);
  EXPECT_EQ(starts[3].uv, 3'600'000'000 + 18 * 3);
}
