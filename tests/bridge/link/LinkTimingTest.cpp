// Bounded waits run on an injected clock, so the longest production waits test instantly.

#include "tests/bridge/link/LinkTestSupport.h"

namespace {

using namespace linktest;

class FakeClock final : public zelk::WaitClock {
public:
  std::chrono::steady_clock::time_point now() override { return t; }
  void sleepFor(std::chrono::milliseconds d) override {
    t += d;
    ++sleeps;
  }
  std::chrono::steady_clock::time_point t{};
  int sleeps = 0;
};

class LinkTimingTest : public LinkTest {
protected:
  void SetUp() override {
    LinkTest::SetUp();
    zelk::setWaitClock(&clock);
  }
  FakeClock clock;
};

TEST_F(LinkTimingTest, WaitEndsAtItsLimitOrWhenReady) {
  const zelk::LinkTimeouts t;
  int asked = 0;
  // Ten minutes of 300 ms polls: 2000 pauses, the last question at the limit.
  EXPECT_FALSE(zelk::waitUntil([&] { return ++asked, false; }, t.rendererWait, t.linkPoll));
  EXPECT_EQ(clock.sleeps, 2000);
  EXPECT_EQ(asked, 2001);
  EXPECT_EQ(clock.t.time_since_epoch(), t.rendererWait);

  // A limit that is no multiple of the pause is not overshot.
  clock = FakeClock{};
  EXPECT_FALSE(zelk::waitUntil([] { return false; }, std::chrono::milliseconds(25),
                               std::chrono::milliseconds(10)));
  EXPECT_EQ(clock.t.time_since_epoch(), std::chrono::milliseconds(25));

  clock = FakeClock{};
  asked = 0;
  EXPECT_TRUE(zelk::waitUntil([&] { return ++asked == 3; }, t.handshakeWait, t.handshakePoll));
  EXPECT_EQ(clock.sleeps, 2);
  EXPECT_TRUE(zelk::waitUntil([] { return true; }, std::chrono::milliseconds(0), t.linkPoll));
}

TEST_F(LinkTimingTest, TheStopCheckIsAskedAfterEverySleepAndEndsTheWait) {
  const zelk::LinkTimeouts t;
  int asked = 0;
  zelk::setStopCheck([&] { return ++asked == 4; });
  // A wait that is ready at once never sleeps, so it never asks.
  EXPECT_TRUE(zelk::waitUntil([] { return true; }, t.rendererWait, t.linkPoll));
  EXPECT_EQ(asked, 0);
  EXPECT_THROW(zelk::waitUntil([] { return false; }, t.rendererWait, t.linkPoll),
               zelk::WaitInterrupted);
  EXPECT_EQ(clock.sleeps, 4);

  // A pause sleeps in polls and is ended the same way.
  clock = FakeClock{};
  asked = 0;
  EXPECT_THROW(zelk::pauseFor(t.linkRetryPause, t.linkPoll), zelk::WaitInterrupted);
  EXPECT_EQ(clock.t.time_since_epoch(), 4 * t.linkPoll);
  zelk::setStopCheck(nullptr);
  clock = FakeClock{};
  zelk::pauseFor(t.linkRetryPause, t.linkPoll);
  EXPECT_EQ(clock.t.time_since_epoch(), t.linkRetryPause);
  EXPECT_EQ(clock.sleeps, 10);

  EXPECT_EQ(zelk::timeLeft(clock.t + 5ms), 5ms);
  EXPECT_EQ(zelk::timeLeft(clock.t - 5ms), 0ms);
}

}  // namespace
