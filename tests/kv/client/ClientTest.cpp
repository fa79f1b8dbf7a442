// The scene-sync client against the server stand-in: the version check's answers, the shape of
// every request, the results of each kind of failure, and the bound every failure keeps to.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kv/client/Client.h"
#include "tests/kv/scene/SceneFixtures.h"
#include "tests/fixtures/SyncStandin.h"

namespace {

using namespace std::chrono_literals;
using zelk::syncstandin::Fault;
using zelk::syncstandin::FaultRule;
using zelk::syncstandin::Script;
using zelk::syncstandin::SyncStandin;

constexpr const char* kTimeoutText = "Could not reach server (timeout).";

kv::ClientSettings settingsFor(std::uint16_t port, std::int32_t timeoutMs = 5000) {
  kv::ClientSettings settings;
  settings.port = port;
  settings.timeoutMs = timeoutMs;
  return settings;
}

std::string suffix(std::uint16_t port) { return " [127.0.0.1:" + std::to_string(port) + "]"; }

Script withFault(std::string target, Fault fault, int value = 0, Script script = {}) {
  script.faults.push_back(FaultRule{std::move(target), 0, fault, value});
  return script;
}

// Every failure ends within its time-out; this bound only catches a wait that never ends.
constexpr auto kBound = 5s;

template <class F>
std::chrono::steady_clock::duration timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::steady_clock::now() - start;
}

TEST(ClientVersionCheck, AnswersOfTheServer) {
  struct Case {
    const char* why;
    std::string body;
    std::optional<std::string> sessionHeader;
    int status;
    bool available;
    std::int32_t sessionId;
    std::string error;  // before the suffix
  };
  const Case cases[] = {
      {"the usual answer", "126", "5", 200, true, 5, ""},
      {"no session header", "126", std::nullopt, 200, true, -1, ""},
      {"a line feed after the number", "126\n", "1", 200, true, 1, ""},
      {"white space, a sign and a tail", " +126abc", "1", 200, true, 1, ""},
      {"another version", "125", "1", 200, false, 1, "Version doesn't match server."},
      {"no number", "", "1", 200, false, 1, "Version doesn't match server."},
      {"a number too large for any integer", "99999999999999999999126", "1", 200, false, 1,
       "Version doesn't match server."},
      {"not found", "126", "1", 404, false, 1, "Server is not working."},
  };
  SyncStandin standin;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Script script;
    script.versionBody = c.body;
    script.sessionHeader = c.sessionHeader;
    if (c.status != 200) script = withFault("protocol_version", Fault::Status, c.status, script);
    standin.setScript(script);
    kv::Client client(settingsFor(standin.port()));
    EXPECT_EQ(client.isServerAvailable(1000), c.available);
    EXPECT_EQ(client.serverSessionId, c.sessionId);
    EXPECT_EQ(client.getErrorMessage(), c.available ? "" : c.error + suffix(standin.port()));
  }
}

TEST(ClientVersionCheck, SessionHeaderThatIsNoInt32ReachesTheCaller) {
  SyncStandin standin;
  kv::Client client(settingsFor(standin.port()));
  Script script;
  script.sessionHeader = "abc";
  standin.setScript(script);
  EXPECT_THROW((void)client.isServerAvailable(1000), std::invalid_argument);
  // Read before the status: a failing status does not hide it.
  standin.setScript(withFault("protocol_version", Fault::Status, 404, script));
  EXPECT_THROW((void)client.isServerAvailable(1000), std::invalid_argument);
  script.sessionHeader = "99999999999";
  standin.setScript(script);
  EXPECT_THROW((void)client.isServerAvailable(1000), std::out_of_range);
}

TEST(ClientVersionCheck, SuccessClearsAnEarlierError) {
  SyncStandin standin;
  kv::Client client(settingsFor(standin.port()));
  Script wrong;
  wrong.versionBody = "125";
  standin.setScript(wrong);
  EXPECT_FALSE(client.isServerAvailable(1000));
  standin.setScript({});
  EXPECT_TRUE(client.isServerAvailable(1000));
  EXPECT_EQ(client.getErrorMessage(), "");
}

TEST(Client, NoServer) {
  const std::uint16_t port = zelk::syncstandin::unusedPort();
  kv::Client client(settingsFor(port));
  EXPECT_FALSE(client.isServerAvailable(1000));
  const std::string first = client.getErrorMessage();
  // The library's own text, then the suffix once, also after a second failure.
  ASSERT_GT(first.size(), suffix(port).size());
  EXPECT_EQ(first.substr(first.size() - suffix(port).size()), suffix(port));
  EXPECT_EQ(first.find(kTimeoutText), std::string::npos);
  EXPECT_FALSE(client.isServerAvailable(1000));
  EXPECT_EQ(client.getErrorMessage(), first);

  EXPECT_EQ(client.query(kv::QueryMessage{}), nullptr);
  EXPECT_EQ(client.getErrorMessage(), first.substr(0, first.size() - suffix(port).size()));

  const std::string before = client.getErrorMessage();
  EXPECT_FALSE(client.send(kv::FenceMessage{}));
  EXPECT_FALSE(client.send(kv::DeleteMessage{}));
  EXPECT_EQ(client.getErrorMessage(), before);
}

TEST(Client, RequestsAsTheServerReadsThem) {
  SyncStandin standin;
  kv::Client client(settingsFor(standin.port()));
  kv::FenceMessage fence;
  fence.sessionId = 77;
  fence.messageId = 3;
  fence.timestamp = 0x123456789ABCDEF0;
  fence.type = kv::FenceMessage::kBegin;
  fence.dccToolName = "Tool";
  fence.scenePath = "/p/scene.zelk";
  fence.flag = 1;
  kv::QueryMessage query;
  query.queryType = kv::QueryMessage::kStatus;
  query.messageId = 4;

  ASSERT_TRUE(client.isServerAvailable(1000));
  ASSERT_TRUE(client.send(kv::FenceMessage{}));
  ASSERT_NE(client.query(kv::QueryMessage{}), nullptr);
  ASSERT_TRUE(client.send(kv::DeleteMessage{}));
  ASSERT_TRUE(client.send(fence));
  ASSERT_NE(client.query(query), nullptr);

  const auto requests = standin.requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(standin.acceptedConnections(), 6u);  // one connection per request

  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/protocol_version");
  EXPECT_EQ(requests[0].version, "HTTP/1.0");
  EXPECT_EQ(requests[0].bodyBytes, 0u);

  // Default messages: the sizes their Content-Length announces.
  const struct {
    const char* target;
    std::uint64_t length;
  } posts[] = {{"fence", 36}, {"query", 24}, {"delete", 32}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& r = requests[i + 1];
    SCOPED_TRACE(posts[i].target);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, posts[i].target);  // a bare word, no leading "/"
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(r.header("Expect"), "100-continue");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(posts[i].length));
    EXPECT_EQ(r.bodyBytes, posts[i].length);
    EXPECT_TRUE(r.complete);
    ASSERT_TRUE(r.message.has_value());
    EXPECT_EQ(r.message->protocolVersion, 126);
  }
  for (const auto& r : requests) EXPECT_EQ(r.header("Connection"), "Close");

  const auto& f = requests[4];
  ASSERT_TRUE(f.fence.has_value());
  EXPECT_EQ(f.message->sessionId, 77);
  EXPECT_EQ(f.message->messageId, 3);
  EXPECT_EQ(f.message->timestamp, 0x123456789ABCDEF0u);
  EXPECT_EQ(f.fence->type, 1);
  EXPECT_EQ(f.fence->dccToolName, "Tool");
  EXPECT_EQ(f.fence->scenePath, "/p/scene.zelk");
  EXPECT_EQ(f.fence->flag, 1);
  EXPECT_EQ(requests[5].queryType, kv::QueryMessage::kStatus);
  EXPECT_EQ(requests[5].message->messageId, 4);
}

// A set message leaves as its serialisation, byte for byte, with its length announced first:
// an empty one and one of every object class with arrays of some megabytes.
TEST(Client, SetMessagesArriveWhole) {
  SyncStandin standin;
  kv::Client client(settingsFor(standin.port()));
  kv::SetMessage empty;
  kv::SetMessage full;
  full.sessionId = 12;
  full.scene = kvtest::everyKindScene(3, 100000);
  for (kv::SetMessage* message : {&empty, &full}) {
    ASSERT_TRUE(client.send(*message));
    const std::string bytes = kvtest::bytesOf([&](std::ostream& out) { message->serialize(out); });
    const auto request = standin.requests().back();
    EXPECT_EQ(request.target, "set");
    EXPECT_EQ(request.header("Content-Length"), std::to_string(bytes.size()));
    EXPECT_TRUE(std::string(request.body.begin(), request.body.end()) == bytes);
  }
  EXPECT_EQ(standin.requests()[0].bodyBytes, 40u);
  EXPECT_GT(standin.requests()[1].bodyBytes, 4000000u);
}

TEST(Client, SendIsTrueOnlyFor200) {
  SyncStandin standin;
  kv::Client client(settingsFor(standin.port()));
  for (const int status : {200, 204, 404, 500}) {
    SCOPED_TRACE(status);
    standin.setScript(status == 200 ? Script{} : withFault("*", Fault::Status, status));
    EXPECT_EQ(client.send(kv::FenceMessage{}), status == 200);
    EXPECT_EQ(client.send(kv::DeleteMessage{}), status == 200);
    EXPECT_EQ(client.send(kv::SetMessage{}), status == 200);
    EXPECT_EQ(client.getErrorMessage(), "");
  }
}

TEST(ClientQuery, Answers) {
  SyncStandin standin;
  kv::Client client(settingsFor(standin.port()));
  Script script;
  script.queryAnswers = {{"OK", "x"}, {}};
  standin.setScript(script);
  auto response = client.query(kv::QueryMessage{});
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->text, (std::vector<std::string>{"OK", "x"}));
  response = client.query(kv::QueryMessage{});
  ASSERT_NE(response, nullptr);  // answered, without any text
  EXPECT_TRUE(response->text.empty());
}

TEST(ClientQuery, AnswersThatCannotBeRead) {
  SyncStandin standin;
  kv::Client client(settingsFor(standin.port()));
  const struct {
    Fault fault;
    int value;
    const char* error;
  } cases[] = {
      {Fault::Status, 500, "Server is stopped."},
      {Fault::Status, 204, "Server is stopped."},
      {Fault::Truncate, 0, "Unexpected end of data"},
      {Fault::Malformed, 0, "Unexpected end of data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    standin.setScript(withFault("query", c.fault, c.value));
    EXPECT_EQ(client.query(kv::QueryMessage{}), nullptr);
    EXPECT_EQ(client.getErrorMessage(), c.error);
  }
}

TEST(ClientQuery, AnswerOfAnotherProtocolVersionReachesTheCaller) {
  SyncStandin standin;
  kv::Client client(settingsFor(standin.port()));
  Script script;
  script.responseVersion = 125;
  standin.setScript(script);
  try {
    (void)client.query(kv::QueryMessage{});  // throws: there is no answer to look at
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Protocol version doesn't match");
  }
}

// Silent, slow and vanishing servers: each call ends in time with the stated result.
TEST(Client, FailuresEndWithinTheirTimeOut) {
  SyncStandin standin;
  const auto port = standin.port();
  struct Case {
    const char* why;
    Fault fault;
    int value;
    std::int32_t timeoutMs;
    bool timeoutText;  // else the library's own text
  };
  const Case cases[] = {
      {"silent", Fault::Silent, 0, 300, true},
      {"slower than the time-out", Fault::Delay, 3000, 300, true},
      {"no time-out given", Fault::Silent, 0, 0, true},
      {"a negative time-out", Fault::Silent, 0, -5, true},
      {"closed without an answer", Fault::Close, 0, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    standin.setScript(withFault("*", c.fault, c.value));
    kv::Client client(settingsFor(port, c.timeoutMs));
    EXPECT_LT(timed([&] { EXPECT_FALSE(client.isServerAvailable(c.timeoutMs)); }), kBound);
    const std::string checkError = client.getErrorMessage();
    if (c.timeoutText) {
      EXPECT_EQ(checkError, kTimeoutText + suffix(port));
    }
    EXPECT_NE(checkError, suffix(port));

    EXPECT_LT(timed([&] { EXPECT_EQ(client.query(kv::QueryMessage{}), nullptr); }), kBound);
    if (c.timeoutText) {
      EXPECT_EQ(client.getErrorMessage(), kTimeoutText);
    }
    EXPECT_NE(client.getErrorMessage(), "");

    EXPECT_LT(timed([&] { EXPECT_FALSE(client.send(kv::FenceMessage{})); }), kBound);
  }
  // A slow server within the time-out is simply waited for.
  standin.setScript(withFault("*", Fault::Delay, 100));
  kv::Client client(settingsFor(port, 5000));
  EXPECT_TRUE(client.isServerAvailable(5000));
  EXPECT_NE(client.query(kv::QueryMessage{}), nullptr);
  EXPECT_TRUE(client.send(kv::FenceMessage{}));
}

// A server that sends its answer a byte at a time, never pausing long enough to trip a wait
// for one receive: every request still ends within its time-out, as a time-out.
TEST(Client, DrippingAnswersEndWithinTheTimeOutOfTheWholeRequest) {
  SyncStandin standin;
  const auto port = standin.port();
  constexpr std::int32_t kTimeoutMs = 500;
  constexpr int kPauseMs = 50;  // the answers take seconds at this pace
  const Script longAnswers{.versionBody = "126" + std::string(1000, ' '),
                           .queryAnswers = {{std::string(200, 'x')}}};
  struct Case {
    const char* why;
    Fault fault;
    bool send;  // the answers to set, delete and fence have no body to drip
  };
  const Case cases[] = {
      {"the head drips", Fault::Drip, true},
      {"the body drips after a whole head", Fault::DripBody, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    standin.setScript(withFault("*", c.fault, kPauseMs, longAnswers));
    kv::Client client(settingsFor(port, kTimeoutMs));
    const auto bound = std::chrono::milliseconds(kTimeoutMs) + 1s;
    EXPECT_LT(timed([&] { EXPECT_FALSE(client.isServerAvailable(kTimeoutMs)); }), bound);
    EXPECT_EQ(client.getErrorMessage(), kTimeoutText + suffix(port));
    EXPECT_LT(timed([&] { EXPECT_EQ(client.query(kv::QueryMessage{}), nullptr); }), bound);
    EXPECT_EQ(client.getErrorMessage(), kTimeoutText);
    if (c.send) {
      EXPECT_LT(timed([&] { EXPECT_FALSE(client.send(kv::FenceMessage{})); }), bound);
    }
  }
  // The same answers at a pace that fits the time-out are taken whole.
  standin.setScript(withFault("*", Fault::Drip, 1, Script{.queryAnswers = {{"OK"}}}));
  kv::Client client(settingsFor(port, 5000));
  EXPECT_TRUE(client.isServerAvailable(5000));
  const auto response = client.query(kv::QueryMessage{});
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->text, std::vector<std::string>{"OK"});
  EXPECT_TRUE(client.send(kv::FenceMessage{}));
}

// A server that drops the connection while a large body is on its way must not end the
// process with SIGPIPE, on any thread: the network library blocks the signal on the thread
// that loads it, so the client runs here on a thread that takes it.
TEST(Client, ServerClosingDuringTheBodyIsAFailedSend) {
  SyncStandin standin;
  standin.setScript(withFault("delete", Fault::Reset));
  kv::DeleteMessage large;
  large.refsA.assign(200000, kv::ObjectRef{std::string(60, 'p'), 1});
  kv::Client client(settingsFor(standin.port()));
  bool sent = true;
  std::thread([&] {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    sent = client.send(large);
  }).join();
  EXPECT_FALSE(sent);
  ASSERT_EQ(standin.requests().size(), 1u);
  EXPECT_FALSE(standin.requests()[0].complete);
}

}  // namespace
