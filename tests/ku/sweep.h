// Splits a large index range into chunks worked on by all hardware threads, for exhaustive
// sweeps (every float bit pattern) that would take minutes on one thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace kutest {

// Calls work(begin, count) for consecutive chunks covering [0, total), from several threads.
// `work` must be thread-safe; it returns how many mismatches it found, and the sum is returned.
template <class Work>
uint64_t sweepInChunks(uint64_t total, uint32_t chunk, Work work) {
  std::atomic<uint64_t> next{0}, mismatches{0};
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (;;) {
        const uint64_t begin = next.fetch_add(chunk);
        if (begin >= total) return;
        mismatches += work(begin, uint32_t(std::min<uint64_t>(chunk, total - begin)));
      }
    });
  for (auto& th : pool) th.join();
  return mismatches;
}

}  // namespace kutest
