#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "ku/sum_planes.h"

namespace {

TEST(SumPlanes, ZeroFilledAlignedAndOversizedRequestsThrow) {
  for (size_t alignment : {16, 32, 64}) {
    float* block = ku::detail::allocateSumPlanes(6, 48, alignment);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    for (int i = 0; i < 6 * 48; ++i) ASSERT_EQ(block[i], 0.0f) << i;
    ku::detail::releaseSumPlanes(block);
  }
  // A size that does not fit 64 bits, and one no machine has: failure, never a short block.
  EXPECT_THROW(ku::detail::allocateSumPlanes(6, SIZE_MAX / 16, 64), std::bad_alloc);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator stops the process instead
  EXPECT_THROW(ku::detail::allocateSumPlanes(6, size_t(1) << 56, 64), std::bad_alloc);
#endif
}

}  // namespace
