// The handshake's steps on the process-wide sender against the scene-sync server stand-in:
// the settings initKorvoClient writes, the requests of a fence pair and a query, the numbering
// of their messages, and what each failure of the server gives.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/link/LinkTiming.h"
#include "bridge/link/ZelkLinkState.h"
#include "bridge/sync/KorvoHandshake.h"
#include "bridge/sync/KorvoSender.h"
#include "bridge/sync/SyncTestHooks.h"
#include "tests/fixtures/SyncStandin.h"

namespace {

using zelk::syncstandin::Fault;
using zelk::syncstandin::FaultRule;
using zelk::syncstandin::Request;
using zelk::syncstandin::Script;
using zelk::syncstandin::SyncStandin;

class KorvoSenderStepsTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetSyncProcessStateForTesting();
    zelkLinkState().linkFilePath = u"/p/\u00e9.zelk[M_Realtime]";
    initKorvoClient(5000, "Tool \xC3\xA9");
    // The handshake always addresses 12121; the tests' stand-in listens elsewhere.
    korvoSender().clientSettings.port = standin.port();
  }
  void TearDown() override { resetSyncProcessStateForTesting(); }

  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const Request& r : standin.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }

  SyncStandin standin;
};

TEST_F(KorvoSenderStepsTest, InitPointsTheSenderAtTheLocalServer) {
  resetSyncProcessStateForTesting();
  zelkLinkState().linkFilePath = u"/p/a.zelk[M_Realtime]";
  initKorvoClient(2500, "Tool");
  const auto& sender = korvoSender();
  EXPECT_EQ(sender.clientSettings.server, "127.0.0.1");
  EXPECT_EQ(sender.clientSettings.port, 12121);
  EXPECT_EQ(sender.clientSettings.timeoutMs, 2500);
  EXPECT_EQ(sender.clientSettings.dccToolName, "Tool");
  EXPECT_EQ(sender.scenePath, "/p/a.zelk[M_Realtime]");
  for (int i = 0; i < 20; ++i) {
    initKorvoClient(2500, "Tool");
    EXPECT_GE(sender.sessionId, 0);
    EXPECT_LE(sender.sessionId, 0x70000000);
  }
  // A time-out of 0 or below would fail every request: the client's default instead.
  for (const std::int32_t timeout : {0, -1}) {
    initKorvoClient(timeout, "Tool");
    EXPECT_EQ(sender.clientSettings.timeoutMs, 30000) << timeout;
  }
}

TEST_F(KorvoSenderStepsTest, FencePairAndQueryAreNumberedInTurnInOneSession) {
  standin.setScript(Script{.queryAnswers = {{"OK", "second"}}});
  EXPECT_EQ(sendKorvoFence("/p/\xC3\xA9.zelk[M_Realtime]"), "");
  EXPECT_EQ(queryKorvoStatus(), "OK");
  EXPECT_EQ(targets(),
            (std::vector<std::string>{"GET /protocol_version", "POST fence", "POST fence",
                                      "GET /protocol_version", "POST query"}));
  const auto requests = standin.requests();
  const Request& begin = requests[1];
  const Request& end = requests[2];
  const Request& query = requests[4];
  ASSERT_TRUE(begin.fence && end.fence && query.queryType);
  EXPECT_EQ(begin.fence->type, 1);
  EXPECT_EQ(begin.fence->dccToolName, "Tool \xC3\xA9");
  EXPECT_EQ(begin.fence->scenePath, "/p/\xC3\xA9.zelk[M_Realtime]");
  EXPECT_EQ(begin.fence->flag, 1);
  EXPECT_EQ(end.fence->type, 2);
  EXPECT_EQ(end.fence->dccToolName, "");
  EXPECT_EQ(end.fence->scenePath, "");
  EXPECT_EQ(end.fence->flag, 0);
  EXPECT_EQ(*query.queryType, 6);
  const std::int32_t session = korvoSender().sessionId;
  for (int i = 0; i < 3; ++i) {
    const Request& r = requests[i == 2 ? 4 : i + 1];
    EXPECT_EQ(r.message->protocolVersion, 126);
    EXPECT_EQ(r.message->sessionId, session);
    EXPECT_EQ(r.message->messageId, i);
  }
  EXPECT_LE(begin.message->timestamp, end.message->timestamp);

  // The counter goes on across calls and new settings.
  initKorvoClient(5000, "Tool");
  korvoSender().clientSettings.port = standin.port();
  standin.clearRequests();
  (void)queryKorvoStatus();  // only the number it sends is looked at here
  EXPECT_EQ(standin.requests().back().message->messageId, 3);
}

TEST_F(KorvoSenderStepsTest, ServerFailuresGiveErrorTextsOrNoStatus) {
  const std::string suffix = " [127.0.0.1:" + std::to_string(standin.port()) + "]";
  struct Case {
    const char* why;
    Script script;
    std::string fence;   // sendKorvoFence's result
    std::string status;  // queryKorvoStatus's result
    std::size_t fences;  // fences the stand-in received
  };
  const Case cases[] = {
      {"wrong version", Script{.versionBody = "125"}, "Version doesn't match server." + suffix,
       "Version doesn't match server." + suffix, 0},
      {"check fails", Script{.faults = {FaultRule{"protocol_version", 0, Fault::Status, 500}}},
       "Server is not working." + suffix, "Server is not working." + suffix, 0},
      // Fence answers are not looked at; the status queries tell.
      {"fences refused", Script{.faults = {FaultRule{"fence", 0, Fault::Status, 500}}}, "", "OK",
       2},
      {"no text", Script{.queryAnswers = {{}}}, "", std::string(kStatusNull), 2},
      {"query refused", Script{.faults = {FaultRule{"query", 0, Fault::Status, 500}}}, "",
       std::string(kStatusNull), 2},
      {"query unreadable", Script{.faults = {FaultRule{"query", 0, Fault::Malformed, 0}}}, "",
       std::string(kStatusNull), 2},
  };
  for (const Case& c : cases) {
    standin.setScript(c.script);
    standin.clearRequests();
    EXPECT_EQ(sendKorvoFence("/p"), c.fence) << c.why;
    EXPECT_EQ(queryKorvoStatus(), c.status) << c.why;
    std::size_t fences = 0;
    for (const Request& r : standin.requests()) fences += r.target == "fence";
    EXPECT_EQ(fences, c.fences) << c.why;
  }
}

// A server that drips its answers a byte at a time holds each step no longer than its
// request's time-out: the protocol check's, then the one the handshake was given.
TEST_F(KorvoSenderStepsTest, DrippingAnswersEndEachStepWithinItsTimeOut) {
  using namespace std::chrono_literals;
  zelk::linkTimeouts().handshakeCheck = 500ms;
  initKorvoClient(500, "Tool");
  korvoSender().clientSettings.port = standin.port();
  const auto timed = [](auto&& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::steady_clock::now() - start;
  };
  // The check's body drips: no fence pair, the handshake ends at once.
  standin.setScript(Script{.versionBody = "126" + std::string(1000, ' '),
                           .faults = {FaultRule{"protocol_version", 0, Fault::DripBody, 50}}});
  EXPECT_LT(timed([] { EXPECT_EQ(connectKorvoClient(), NETWORK_ERROR); }), 500ms + 1s);
  // The status query's answer drips: no status.
  standin.setScript(Script{.faults = {FaultRule{"query", 0, Fault::Drip, 50}}});
  EXPECT_LT(timed([] { EXPECT_EQ(queryKorvoStatus(), std::string(kStatusNull)); }), 500ms + 1s);
  EXPECT_EQ(targets().back(), "POST query");
}

TEST_F(KorvoSenderStepsTest, NoServerEndsTheHandshakeAfterOneCheck) {
  korvoSender().clientSettings.port = zelk::syncstandin::unusedPort();
  EXPECT_EQ(connectKorvoClient(), NETWORK_ERROR);
  EXPECT_TRUE(standin.requests().empty());
}

TEST_F(KorvoSenderStepsTest, WholeHandshakeAgainstTheServer) {
  standin.setScript(Script{.queryAnswers = {{"WAIT"}, {}, {"WAIT"}, {"NOT_OPEN"}}});
  EXPECT_EQ(connectKorvoClient(), NOT_OPEN);
  std::vector<std::string> expected = {"GET /protocol_version", "POST fence", "POST fence"};
  for (int i = 0; i < 4; ++i) {
    expected.push_back("GET /protocol_version");
    expected.push_back("POST query");
  }
  EXPECT_EQ(targets(), expected);
  const auto requests = standin.requests();
  EXPECT_EQ(requests[1].fence->scenePath, "/p/\xC3\xA9.zelk[M_Realtime]");
  int id = 0;
  for (const Request& r : requests) {
    if (r.message) {
      EXPECT_EQ(r.message->messageId, id++);
    }
  }
}

TEST_F(KorvoSenderStepsTest, ClientExceptionsReachTheCaller) {
  // A session header that is no number.
  standin.setScript(Script{.sessionHeader = "abc"});
  EXPECT_THROW((void)connectKorvoClient(), std::invalid_argument);
  // A query answer of another protocol version.
  standin.setScript(Script{.responseVersion = 125});
  EXPECT_THROW((void)connectKorvoClient(), std::runtime_error);
}

}  // namespace
