// The stand-in renderer's reader threads: whatever the size and the number of threads, the
// copy is byte-equal to the source and touches nothing past the destination's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/fixtures/ReaderPool.h"

namespace {

TEST(ReaderPool, CopiesEverySizeWholeWithAnyNumberOfThreads) {
  const std::size_t mib = std::size_t{1} << 20;
  std::vector<std::uint8_t> source(5 * mib + 13);
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  for (int threads : {1, 2, 3, 8}) {
    zelk::standin::ReaderPool pool(threads);
    // The same pool copies again and again, as a renderer reads section after section.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, mib - 1, mib, mib + 7, 3 * mib + 1, source.size()}) {
      std::vector<std::uint8_t> out(size + 64, 0xEE);
      pool.copy(out.data(), source.data(), size);
      EXPECT_TRUE(
          std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size), source.begin()))
          << threads << " threads, " << size << " bytes";
      EXPECT_EQ(std::count(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(), 0xEE), 64)
          << threads << " threads, " << size << " bytes";
    }
  }
}

}  // namespace
