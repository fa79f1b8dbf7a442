// The port lock that keeps tests on a fixed port apart: a second holder, in this process or
// another, waits until the first lets go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "tests/fixtures/PortLock.h"

namespace {

using namespace std::chrono_literals;
using zelk::syncstandin::PortLock;

TEST(PortLock, SecondHolderWaitsForTheFirst) {
  // A port no other test locks, so parallel runs of this test only wait for each other.
  const std::uint16_t port = 1;
  std::optional<PortLock> first(std::in_place, port);
  std::atomic<bool> taken{false};
  std::thread second([&] {
    PortLock lock(port);
    taken = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(taken);
  first.reset();
  second.join();
  EXPECT_TRUE(taken);
}

}  // namespace
