// The command protocol against the renderer stand-in: exact bytes, replies, skip rules.

#include <string>

#include "tests/bridge/link/LinkTestSupport.h"
#include "bridge/link/RenderCommands.h"
#include "bridge/link/RenderSocket.h"

namespace {

using namespace linktest;
using namespace std::string_literals;
using zelk::standin::CommandRecord;
using zelk::standin::Script;

class RenderCommandsTest : public LinkTest {
protected:
  // A plain one-shot gets through: the connection is free and the renderer serves.
  void expectNextCommandWorks() {
    const std::size_t before = standin->records().size();
    EXPECT_TRUE(sendTextCommand(kCmdCameraJson, u"ok"));
    const CommandRecord r = lastRecord(before + 1);
    EXPECT_EQ(r.code, kCmdCameraJson);
    EXPECT_TRUE(r.complete);
  }
};

TEST_F(RenderCommandsTest, EveryCommandCodeHasItsExactBytes) {
  startRenderer();
  standin->setScript(Script{.connectAnswer = 3, .modelType = 2, .metaDataUtf8 = "m"});
  const std::uint16_t port = standin->port();
  bool connected = false;
  const std::string nine = kNineHex;
  // Only the bytes on the wire are looked at here: results are dropped.
  struct Case {
    const char* what;
    std::function<void()> send;
    std::string hex;
  };
  const std::vector<Case> cases = {
      {"3 link file", [&] { EXPECT_EQ(sendLinkFileCommand(port, u"C:"), LinkFileSend::Sent); },
       "03000000 02000000 4300 3a00"},
      {"4 scene list",
       [&] {
         const SceneListEntry scenes[] = {{u"i", u"n", kNine, 0.5f}};
         (void)sendSceneListCommand(u"m", scenes);
       },
       "04000000 01000000 6d00 01000000 01000000 6900 01000000 6e00 " + nine + " 0000003f"},
      {"5 camera", [&] { (void)sendCameraTransformFovCommand(kNine, 0.5f, u"p"); },
       "05000000 " + nine + " 0000003f 01000000 7000"},
      {"6 lights xml", [&] { (void)sendLightsDataXmlCommand(u"m", u"<x/>"); },
       "06000000 01000000 6d00 04000000 3c00 7800 2f00 3e00"},
      {"7 sync connect", [&] { (void)syncConnect(port, 7, u"p", u"unused", connected); },
       "07000000 01000000 7000"},
      {"9 model type", [&] { (void)querySendModelType(u"m"); }, "09000000 01000000 6d00"},
      {"10 metadata", [&] { (void)queryMetaData(u"p"); }, "0a000000 01000000 7000"},
      {"11 sync connect", [&] { (void)syncConnect(port, 11, u"p", u"unused", connected); },
       "0b000000 01000000 7000"},
      {"12 camera json, empty", [&] { (void)sendTextCommand(12, u""); }, "0c000000 00000000"},
      {"13 scenes json", [&] { (void)sendTextCommand(13, u"{}"); }, "0d000000 02000000 7b00 7d00"},
      {"14 lights json", [&] { (void)sendTextCommand(14, u"\u00e9"); }, "0e000000 01000000 e900"},
      {"15 metadata json", [&] { (void)sendTextCommand(15, u"\U0001F600"); },
       "0f000000 02000000 3dd8 00de"},
      {"17 sync connect relevant",
       [&] { (void)syncConnect(port, 17, u"p", u"proxyparent=q", connected); },
       "11000000 01000000 7000 0d000000 7000 7200 6f00 7800 7900 7000 6100 7200 6500 6e00 7400 "
       "3d00 7100"},
      {"18 camera animations", [&] { (void)sendTextCommand(18, u"a"); }, "12000000 01000000 6100"},
      {"22 solar position", [&] { (void)sendTextCommand(22, u"s"); }, "16000000 01000000 7300"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    cases[i].send();
    const CommandRecord r = lastRecord(i + 1);
    EXPECT_TRUE(r.complete) << r.note;
    EXPECT_EQ(r.bytes, hexBytes(cases[i].hex));
    EXPECT_EQ(r.note, "");
  }
  EXPECT_FALSE(connected);
  EXPECT_EQ(standin->records().size(), cases.size());
  // Codes outside the text commands are refused and never reach the wire.
  for (int code : {3, 4, 7, 16, 23, -1}) EXPECT_FALSE(sendTextCommand(code, u"x"));
  EXPECT_EQ(standin->acceptedConnections(), cases.size());
}

TEST_F(RenderCommandsTest, RepliesAreDecoded) {
  startRenderer();
  struct Case {
    std::int32_t modelType;
    std::string metaData;
    std::int32_t expectedType;
    std::u16string expectedText;
  };
  const Case cases[] = {
      {3, "plain", 3, u"plain"},
      {-4,
       "Gr\xc3\xb6\xc3\x9f"
       "e \xf0\x9f\x98\x80",
       0, u"Gr\u00f6\u00dfe \U0001F600"},
      {0, "ab\0cd"s, 0, u"ab"},  // text ends at the first zero byte
      {7, "", 7, u""},           // count 0
      {1,
       "a\xff"
       "b",
       1, u"a\uFFFDb"},  // ill-formed UTF-8 is replaced, not dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metaData);
    standin->setScript(Script{.modelType = c.modelType, .metaDataUtf8 = c.metaData});
    EXPECT_EQ(querySendModelType(u"m"), c.expectedType);
    EXPECT_EQ(queryMetaData(u"p"), c.expectedText);
    EXPECT_FALSE(RenderSocket::instance().holdsConnection());
  }
}

// When a one-shot command is skipped: what the renderer then receives.
TEST_F(RenderCommandsTest, OneShotCommandsAreSkippedWithoutARunningRendererOrWhileSynced) {
  startRenderer(0);  // status block says "not open"
  EXPECT_FALSE(sendTextCommand(kCmdCameraJson, u"x"));
  EXPECT_EQ(queryMetaData(u"p"), u"");
  standin->setScript(Script{.modelType = 5});
  EXPECT_EQ(querySendModelType(u"m"), 5) << "the model-type query does not look at the status";
  EXPECT_EQ(querySendModelType(u""), 0) << "an empty name sends nothing";
  const SceneListEntry scenes[] = {{u"i", u"n", kNine, 1.0f}};
  standin->setStatus(4);
  EXPECT_FALSE(sendSceneListCommand(u"", scenes)) << "an empty model name sends nothing at all";
  EXPECT_EQ(standin->acceptedConnections(), 1u);

  standin->removeStatusBlock();
  EXPECT_FALSE(sendLightsDataXmlCommand(u"m", u"<x/>"));
  EXPECT_EQ(standin->acceptedConnections(), 1u);
}

TEST_F(RenderCommandsTest, SyncConnectAnswersAndTheHeldConnection) {
  startRenderer();
  struct Case {
    std::optional<std::int32_t> answer;
    zelk::standin::Fault fault;
    ConnectRet expected;
  };
  using zelk::standin::Fault;
  const Case cases[] = {
      {1, Fault::None, USER_CANCEL},
      {2, Fault::None, RENDER_BUSY_RENDERING},
      {3, Fault::None, NOT_OPEN},
      {99, Fault::None, UNKNOW_ERROR},
      {-1, Fault::None, UNKNOW_ERROR},
      {std::nullopt, Fault::None,
       UNKNOW_ERROR},                          // accepts and stays silent: bounded by the time-out
      {0, Fault::MissingReply, UNKNOW_ERROR},  // closes instead of answering
      {2, Fault::SplitReply, RENDER_BUSY_RENDERING},
      {0, Fault::SplitReply, SUCCESS},
      {0, Fault::None, SUCCESS},
  };
  std::size_t sessions = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.answer) + " fault " + std::to_string(int(c.fault)));
    standin->setScript(Script{.connectAnswer = c.answer, .fault = c.fault});
    bool connected = false;
    EXPECT_EQ(syncConnect(zelkLinkState().port, kCmdSyncConnectV24, u"model", u"", connected),
              c.expected);
    EXPECT_EQ(connected, c.expected == SUCCESS);
    EXPECT_EQ(RenderSocket::instance().isOpen(), c.expected == SUCCESS);
    EXPECT_EQ(RenderSocket::instance().holdsConnection(), c.expected == SUCCESS);
    if (connected) {
      // While held, one-shot commands do nothing; the socket writer sends on the session.
      const std::size_t records = standin->records().size();
      EXPECT_FALSE(sendTextCommand(kCmdCameraJson, u"x"));
      RenderSocket::instance().sendInt(11);
      disConnect(connected);
      EXPECT_FALSE(connected);
      EXPECT_TRUE(standin->waitForSessionsClosed(++sessions, 5s));
      EXPECT_EQ(standin->records().size(), records);
      EXPECT_EQ(standin->sessionBytes(), 4u * sessions);
      disConnect(connected);  // a second disconnect does nothing
    }
    standin->setScript(Script{});
    expectNextCommandWorks();
  }
}

TEST_F(RenderCommandsTest, AnotherSyncConnectClosesTheHeldOne) {
  startRenderer();
  bool first = false, second = false;
  std::uint64_t firstId = 0, secondId = 0;
  ASSERT_EQ(syncConnect(zelkLinkState().port, kCmdSyncConnect, u"a", u"", first, &firstId),
            SUCCESS);
  EXPECT_TRUE(holdsSyncConnection(first, firstId));
  ASSERT_EQ(syncConnect(zelkLinkState().port, kCmdSyncConnect, u"b", u"", second, &secondId),
            SUCCESS);
  EXPECT_TRUE(standin->waitForSessionsClosed(1, 5s)) << "the first connection must not leak";
  EXPECT_EQ(standin->sessionsClosed(), 1u);
  // The first session's flag stays until it acts, but it no longer holds the connection.
  EXPECT_TRUE(first);
  EXPECT_FALSE(holdsSyncConnection(first, firstId));
  EXPECT_TRUE(holdsSyncConnection(second, secondId));
  disConnect(second, secondId);
  EXPECT_TRUE(standin->waitForSessionsClosed(2, 5s));
  EXPECT_FALSE(holdsSyncConnection(second, secondId));
  disConnect(first, firstId);
  expectNextCommandWorks();

  // The link command takes the client's connection too.
  ASSERT_EQ(syncConnect(zelkLinkState().port, kCmdSyncConnect, u"c", u"", first, &firstId),
            SUCCESS);
  EXPECT_EQ(sendLinkFileCommand(zelkLinkState().port, u"f"), LinkFileSend::Sent);
  EXPECT_FALSE(holdsSyncConnection(first, firstId));
  EXPECT_FALSE(holdsSyncConnection(false, 0));
}

TEST_F(RenderCommandsTest, NoRendererAtAll) {
  // No blocks, nothing listening: every path reports failure and prints only the port line.
  const std::uint16_t deadPort = [] {
    zelk::standin::RendererStandin probe({.blockPrefix = "unused", .publishBlocks = false});
    return probe.port();
  }();  // freed again: nothing listens there now
  zelkLinkState().port = deadPort;
  EXPECT_FALSE(sendTextCommand(kCmdCameraJson, u"x"));
  EXPECT_EQ(queryMetaData(u"p"), u"");
  testing::internal::CaptureStdout();
  EXPECT_EQ(querySendModelType(u"m"), 0);
  bool connected = false;
  EXPECT_EQ(syncConnect(deadPort, kCmdSyncConnect, u"p", u"", connected), NETWORK_ERROR);
  EXPECT_EQ(sendLinkFileCommand(deadPort, u"f"), LinkFileSend::NotConnected);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Port share mem error!\nPort share mem error!\nPort share mem error!\n");
  EXPECT_FALSE(connected);
  EXPECT_FALSE(RenderSocket::instance().isOpen());

  startRenderer();
  expectNextCommandWorks();
}

TEST_F(RenderCommandsTest, AnUnknownPortIsReadBeforeConnectingAndAFailureReReadsAKnownOne) {
  startRenderer();
  standin->publishPort(0xFFFF);
  zelkLinkState().port = 0xFFFF;
  bool connected = false;
  // The renderer runs no command server: port 0xFFFF is never tried.
  EXPECT_EQ(syncConnect(0xFFFF, kCmdSyncConnect, u"p", u"", connected), NETWORK_ERROR);
  EXPECT_FALSE(sendTextCommand(kCmdCameraJson, u"x"));
  EXPECT_EQ(standin->acceptedConnections(), 0u);

  // Once it publishes one, the first command and the first sync connect of a process that
  // knows no port reach it.
  standin->publishPort(standin->port());
  expectNextCommandWorks();
  EXPECT_EQ(zelkLinkState().port, standin->port());
  zelkLinkState().port = 0xFFFF;
  EXPECT_EQ(syncConnect(0xFFFF, kCmdSyncConnect, u"p", u"", connected), SUCCESS);
  EXPECT_TRUE(connected);
  disConnect(connected);

  // A known port that went stale fails once and is re-read; the command after works.
  zelkLinkState().port = [] {
    zelk::standin::RendererStandin probe({.blockPrefix = "unused", .publishBlocks = false});
    return probe.port();
  }();  // freed again: nothing listens there now
  EXPECT_FALSE(sendTextCommand(kCmdCameraJson, u"x"));
  EXPECT_EQ(zelkLinkState().port, standin->port());
  expectNextCommandWorks();

  // No port block and no port known: the block is read once, and nothing is tried.
  standin->removePortBlock();
  zelkLinkState().port = 0xFFFF;
  testing::internal::CaptureStdout();
  EXPECT_EQ(querySendModelType(u"m"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Port share mem error!\n");
}

TEST_F(RenderCommandsTest, RepliesThatMisbehave) {
  startRenderer();
  using zelk::standin::Fault;
  struct Case {
    Fault fault;
    std::int32_t expectedType;
    std::u16string expectedText;
  };
  const Case cases[] = {
      {Fault::SplitReply, 6, u"split reply"},
      {Fault::MissingReply, 0, u""},
      {Fault::Silent, 0, u""},  // returns after the reply time-out
      {Fault::CloseEarly, 0, u""},
      {Fault::OversizedString, 6, u""},  // 0x7FFFFFF0 announced: refused, nothing allocated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.fault));
    standin->setScript(Script{.modelType = 6, .metaDataUtf8 = "split reply", .fault = c.fault});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(querySendModelType(u"m"), c.expectedType);
    EXPECT_EQ(queryMetaData(u"p"), c.expectedText);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "bounded by the 300 ms time-outs";
    EXPECT_FALSE(RenderSocket::instance().holdsConnection());
    standin->setScript(Script{});
    expectNextCommandWorks();
  }
}

// A renderer that sends its replies a byte at a time: a reply, a string's count and text
// together, arrives within one reply time-out or counts as none; a text is whole or "".
TEST_F(RenderCommandsTest, DrippingRepliesEndWithinTheReplyTimeOut) {
  startRenderer();
  zelk::linkTimeouts().reply = 1000ms;
  struct Case {
    std::chrono::milliseconds pause;
    std::int32_t expectedType;
    std::u16string expectedText;
  };
  const Case cases[] = {
      // The int and the string's 4 + 12 bytes fit in the time-out.
      {20ms, 6, u"dripped text"},
      // The int and the string's count fit, and about half its text: no text.
      {100ms, 6, u""},
      // Not even 4 bytes fit.
      {300ms, 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pause.count());
    standin->setScript(Script{.modelType = 6,
                              .metaDataUtf8 = "dripped text",
                              .fault = zelk::standin::Fault::Drip,
                              .dripPause = c.pause});
    for (int query = 0; query < 2; ++query) {
      const auto start = std::chrono::steady_clock::now();
      if (query == 0) {
        EXPECT_EQ(querySendModelType(u"m"), c.expectedType);
      } else {
        EXPECT_EQ(queryMetaData(u"p"), c.expectedText);
      }
      EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms + 500ms);
    }
  }
  standin->setScript(Script{});
  expectNextCommandWorks();
}

TEST_F(RenderCommandsTest, ConnectionClosedMidCommandRaisesNoSignal) {
  startRenderer();
  standin->setScript(Script{.fault = zelk::standin::Fault::CloseEarly});
  // Far more than the socket buffers hold, so the send runs into the closed connection.
  const std::u16string big(8 * 1024 * 1024, u'x');
  EXPECT_FALSE(sendTextCommand(kCmdScenesJson, big)) << "a failed send is reported";
  EXPECT_EQ(sendLinkFileCommand(standin->port(), big), LinkFileSend::SendFailed);
  EXPECT_FALSE(RenderSocket::instance().isOpen());
  EXPECT_EQ(zelkLinkState().port, standin->port()) << "the failed send re-read the port";
  standin->setScript(Script{});
  expectNextCommandWorks();
}

TEST_F(RenderCommandsTest, WriterWithoutConnectionDoesNothing) {
  zelkLinkState().port = 4321;
  testing::internal::CaptureStdout();
  RenderSocket::instance().sendBytes("abcd", 4);
  RenderSocket::instance().sendString(u"abc");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(zelkLinkState().port, 4321);
  EXPECT_FALSE(RenderSocket::instance().isOpen());
}

int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(RenderCommandsTest, ThousandConnectCyclesLeaveNoDescriptorBehind) {
  startRenderer();
  constexpr std::size_t kCycles = 1000;
  const int before = openDescriptors();
  for (std::size_t i = 0; i < kCycles; ++i) {
    bool connected = false;
    ASSERT_EQ(syncConnect(zelkLinkState().port, kCmdSyncConnect, u"p", u"", connected), SUCCESS);
    disConnect(connected);
  }
  ASSERT_TRUE(standin->waitForSessionsClosed(kCycles, 20s));
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
