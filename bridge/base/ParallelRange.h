#pragma once
// A loop over [0, count) split into ranges: on the calling thread when the loop is short,
// where handing out work costs more than it saves, else in ranges of at least `grain` on
// oneTBB's workers (its automatic partitioner). The body must give the same result whatever
// the split.
#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

// Runs body(first, last) over ranges covering [0, count): once with (0, count) on the calling
// thread when count < serialBelow, else on the workers.
template <class Body>
void forEachRange(std::size_t count, std::size_t serialBelow, const Body& body,
                  std::size_t grain = 4096) {
  if (count < serialBelow) {
    body(std::size_t{0}, count);
    return;
  }
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, count, grain),
      [&](const tbb::blocked_range<std::size_t>& range) { body(range.begin(), range.end()); });
}
