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
    EXPECT_FALSE(zelk::waitUntil([] { return false; }, std::chrono::milliseconds(25), std::chrono::milliseconds(10)));
    EXPECT_EQ(clock.t.time_since_epoch(), std::chrono::milliseconds(25));

    clock = FakeClock{};
    asked = 0;
    EXPECT_TRUE(zelk::waitUntil([&] { return ++asked == 3; }, t.handshakeWait, t.handshakePoll));
    EXPECT_EQ(clock.sleeps, 2);
    EXPECT_TRUE(zelk::waitUntil([] { return true; }, std::chrono::milliseconds(0), t.linkPoll));
}

}  // namespace
