// The handshake's loops on an injected clock: what each status answer gives, how often and how
// far apart the renderer is asked, and that every wait ends at its bound or on an interrupt.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/link/LinkTiming.h"
#include "bridge/link/ZelkLinkState.h"
#include "bridge/sync/KorvoHandshake.h"
#include "bridge/sync/SyncTestHooks.h"

namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

class FakeClock final : public zelk::WaitClock {
public:
  std::chrono::steady_clock::time_point now() override { return t; }
  void sleepFor(ms duration) override {
    t += duration;
    sleeps.push_back(duration);
  }
  ms elapsed() const { return std::chrono::duration_cast<ms>(t.time_since_epoch()); }
  std::chrono::steady_clock::time_point t{};
  std::vector<ms> sleeps;
};

// A scene-sync side that answers from a script and notes when it was asked.
class ScriptedPeer final : public HandshakePeer {
public:
  explicit ScriptedPeer(FakeClock& clock) : clock_(clock) {}

  bool isExporting() override { return exportingPolls-- > 0; }
  std::string sendFence(const std::string& pluginPath) override {
    fencePaths.push_back(pluginPath);
    return fenceResult;
  }
  // The answers in turn; the last one repeats.
  std::string queryStatus() override {
    queryTimes.push_back(clock_.elapsed());
    const std::size_t i = std::min(queryTimes.size(), answers.size()) - 1;
    return answers[i];
  }

  long long exportingPolls = 0;  // < 0 after the sender is free; huge: never free
  std::string fenceResult;
  std::vector<std::string> answers = {"OK"};
  std::vector<std::string> fencePaths;
  std::vector<ms> queryTimes;

private:
  FakeClock& clock_;
};

class KorvoHandshakeTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetSyncProcessStateForTesting();
    zelk::setWaitClock(&clock);
  }
  void TearDown() override { resetSyncProcessStateForTesting(); }

  FakeClock clock;
  ScriptedPeer peer{clock};
  const zelk::LinkTimeouts timeouts;
};

TEST_F(KorvoHandshakeTest, StatusAnswersGiveTheirResults) {
  struct Case {
    std::vector<std::string> answers;
    std::int32_t result;
    std::vector<ms> queryTimes;
  };
  const Case cases[] = {
      {{"OK"}, SUCCESS, {0ms}},
      {{"USER_CANCEL"}, USER_CANCEL, {0ms}},
      {{"RENDERING"}, RENDER_BUSY_RENDERING, {0ms}},
      {{"MODEL_INVALID"}, 9, {0ms}},
      // The second query follows the first at once, the third after one poll.
      {{"WAIT", "WAIT", "NOT_OPEN"}, NOT_OPEN, {0ms, 0ms, 10ms}},
      // Status words are compared byte for byte; error texts are no status words.
      {{"ok"}, UNKNOW_ERROR, {0ms}},
      {{"OK "}, UNKNOW_ERROR, {0ms}},
      {{"Server is not working. [127.0.0.1:12121]"}, UNKNOW_ERROR, {0ms}},
      // Answers without a text are asked again, one poll apart, "WAIT" among them too.
      {{"STATUS_NULL", "STATUS_NULL", "OK"}, SUCCESS, {0ms, 10ms, 20ms}},
      {{"WAIT", "STATUS_NULL", "WAIT", "RENDERING"}, RENDER_BUSY_RENDERING, {0ms, 0ms, 20ms, 20ms}},
  };
  zelkLinkState().linkFilePath = u"/scenes/t\u00fcr.zelk[M_Realtime]";
  for (const Case& c : cases) {
    ScriptedPeer scripted(clock);
    scripted.answers = c.answers;
    clock = FakeClock{};
    EXPECT_EQ(connectKorvoClient(scripted), c.result) << c.answers.front();
    EXPECT_EQ(scripted.queryTimes, c.queryTimes) << c.answers.front();
    EXPECT_EQ(scripted.fencePaths, std::vector<std::string>{"/scenes/t\xC3\xBCr.zelk[M_Realtime]"});
  }
}

TEST_F(KorvoHandshakeTest, AFailedFencePairEndsWithNetworkErrorAndNoQuery) {
  peer.fenceResult = "Connection refused [127.0.0.1:12121]";
  EXPECT_EQ(connectKorvoClient(peer), NETWORK_ERROR);
  EXPECT_EQ(peer.fencePaths.size(), 1u);
  EXPECT_TRUE(peer.queryTimes.empty());
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(KorvoHandshakeTest, WaitIsAskedEveryPollUntilTheBoundThenReported) {
  peer.answers = {"WAIT"};
  EXPECT_EQ(connectKorvoClient(peer), 10);
  // One query at once, one more right after it, then one per poll until the bound.
  EXPECT_EQ(peer.queryTimes.size(), 2u + 100'000u);
  EXPECT_EQ(peer.queryTimes.back(), timeouts.handshakeWait);
  for (const ms pause : clock.sleeps) ASSERT_EQ(pause, timeouts.handshakePoll);
}

TEST_F(KorvoHandshakeTest, AnswersWithoutTextForeverArePausedAndEndWithinTheSameBound) {
  peer.answers = {"STATUS_NULL"};
  EXPECT_EQ(connectKorvoClient(peer), UNKNOW_ERROR);
  ASSERT_GT(peer.queryTimes.size(), 1u);
  for (std::size_t i = 1; i < peer.queryTimes.size(); ++i)
    ASSERT_GE(peer.queryTimes[i] - peer.queryTimes[i - 1], timeouts.handshakePoll) << i;
  EXPECT_LE(peer.queryTimes.back(), timeouts.handshakeWait);
  EXPECT_LE(clock.elapsed(), timeouts.handshakeWait + timeouts.handshakePoll);

  // "WAIT" and no text in turn share the one bound as well.
  clock = FakeClock{};
  ScriptedPeer alternating(clock);
  alternating.answers.clear();
  for (int i = 0; i < 1000; ++i) alternating.answers.push_back(i % 2 ? "WAIT" : "STATUS_NULL");
  alternating.answers.push_back("WAIT");
  EXPECT_EQ(connectKorvoClient(alternating), 10);
  EXPECT_LE(clock.elapsed(), timeouts.handshakeWait + timeouts.handshakePoll);
}

TEST_F(KorvoHandshakeTest, ARunningSendPassIsWaitedOutWithinItsBound) {
  peer.exportingPolls = 3;
  EXPECT_EQ(connectKorvoClient(peer), SUCCESS);
  EXPECT_EQ(clock.sleeps, std::vector<ms>(3, timeouts.handshakePoll));

  // A pass that never ends: no fence, no query.
  clock = FakeClock{};
  ScriptedPeer stuck(clock);
  stuck.exportingPolls = 1'000'000'000;
  EXPECT_EQ(connectKorvoClient(stuck), UNKNOW_ERROR);
  EXPECT_EQ(clock.elapsed(), timeouts.senderWait);
  EXPECT_TRUE(stuck.fencePaths.empty());
  EXPECT_TRUE(stuck.queryTimes.empty());
}

TEST_F(KorvoHandshakeTest, AnInterruptEndsEveryWait) {
  int asked = 0;
  zelk::setStopCheck([&] { return ++asked == 5; });
  for (const char* answer : {"WAIT", "STATUS_NULL"}) {
    ScriptedPeer scripted(clock);
    scripted.answers = {answer};
    asked = 0;
    EXPECT_THROW((void)connectKorvoClient(scripted), zelk::WaitInterrupted) << answer;
    EXPECT_LE(scripted.queryTimes.size(), 7u) << answer;
  }
  ScriptedPeer stuck(clock);
  stuck.exportingPolls = 1'000'000'000;
  asked = 0;
  EXPECT_THROW((void)connectKorvoClient(stuck), zelk::WaitInterrupted);
  EXPECT_TRUE(stuck.fencePaths.empty());
}

TEST_F(KorvoHandshakeTest, TheRepeatLoopWithoutRepeatCallsOnce) {
  int calls = 0;
  EXPECT_EQ(retryWhileBusy(10s, "", false, [&] { return ++calls, std::string(); }), "");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(clock.sleeps.empty());
}

}  // namespace
