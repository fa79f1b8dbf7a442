/*
 * Carries out the KORVO handshake with the local scene-sync server. initKorvoClient fills the
 * process-wide sender's settings. connectKorvoClient then waits for the sender's send pass to end,
 * sends one fence pair and polls the status until the answer is neither "WAIT" nor empty. Each
 * fence or query builds a new client from the stored settings and checks the server first, and
 * every message is stamped with the sender's session id and the next handshake number. SenderPeer
 * routes the peer steps to the free functions, and statusResult turns the last word into the
 * call's result.
 */
#include "bridge/sync/KorvoHandshake.h"

#include "bridge/link/LinkTiming.h"
#include "bridge/link/ZelkLinkState.h"
#include "bridge/sync/KorvoSender.h"
#include "kv/client/Client.h"
#include "kv/wire/ControlMessages.h"
#include "platform/TextCodec.h"

namespace {

constexpr std::uint16_t kServerPort = 12121;
constexpr const char* kServer = "127.0.0.1";
// The bound given to the fence step. The step runs with its repeat off, so it sends one fence
// pair whatever the answer and never reaches this bound.
constexpr std::chrono::seconds kFenceRetryLimit{10};

// Header of the handshake's next message: the sender's session, the next handshake number,
// the steady clock now.
void stamp(kv::Message& message) {
  message.stamp(korvoSender().sessionId, nextHandshakeMessageId());
}

// The protocol check before each fence pair and query.
[[nodiscard]] bool serverAnswers(kv::Client& client) {
  // The handshakeCheck count is passed as the check's int32 bound.
  return client.isServerAvailable(
      static_cast<std::int32_t>(zelk::linkTimeouts().handshakeCheck.count()));
}

class SenderPeer final : public HandshakePeer {
public:
  bool isExporting() override { return korvoSender().isExporting(); }
  [[nodiscard]] std::string sendFence(const std::string& pluginPath) override {
    return sendKorvoFence(pluginPath);
  }
  [[nodiscard]] std::string queryStatus() override { return queryKorvoStatus(); }
};

}  // namespace

std::optional<std::int32_t> statusResult(std::string_view word) {
  // A linear scan with exact comparison, so "wait" or "OK " give nothing.
  for (const StatusName& entry : statusNameMap) {
    if (entry.word == word) return entry.result;
  }
  return std::nullopt;
}

void initKorvoClient(std::int32_t timeoutMs, const std::string& dccToolName) {
  auto& sender = korvoSender();
  kv::ClientSettings& settings = sender.clientSettings;
  settings.server = kServer;
  settings.port = kServerPort;
  settings.timeoutMs = timeoutMs > 0 ? timeoutMs : kv::ClientSettings{}.timeoutMs;
  settings.dccToolName = dccToolName;
  // Each init starts a new session, and the scene path is read now; a later change of the link
  // file path is seen only after another init.
  sender.sessionId = kv::randomSessionId();
  sender.scenePath = platform::utf16ToUtf8(zelkLinkState().linkFilePath);
}

std::string sendKorvoFence(const std::string& pluginPath) {
  kv::Client client(korvoSender().clientSettings);
  if (!serverAnswers(client)) return client.getErrorMessage();
  kv::FenceMessage begin;
  stamp(begin);
  begin.type = kv::FenceMessage::kBegin;
  begin.dccToolName = korvoSender().clientSettings.dccToolName;
  begin.scenePath = pluginPath;
  begin.flag = 1;
  // A refused fence is not noticed here: the status queries that follow tell.
  (void)client.send(begin);
  kv::FenceMessage end;
  stamp(end);
  end.type = kv::FenceMessage::kEnd;
  (void)client.send(end);
  // The empty text is the success signal that connectKorvoClient tests for.
  return {};
}

std::string queryKorvoStatus() {
  kv::Client client(korvoSender().clientSettings);
  if (!serverAnswers(client)) return client.getErrorMessage();
  kv::QueryMessage query;
  stamp(query);
  query.queryType = kv::QueryMessage::kStatus;
  const auto response = client.query(query);
  // Only the first text of the answer is used.
  if (response && !response->text.empty()) return response->text.front();
  return std::string(kStatusNull);
}

std::string retryWhileBusy(std::chrono::milliseconds limit, const std::string& busyText,
                           bool repeat, const std::function<std::string()>& call) {
  zelk::WaitClock& clock = zelk::waitClock();
  const auto poll = zelk::linkTimeouts().handshakePoll;
  std::string result = call();
  // The clock starts after the first call returns. When that call answers busy and `repeat` is
  // set, at least one more call is made, even with a limit of 0.
  const auto start = clock.now();
  if (result != busyText) return result;
  // With `repeat` off, a busy first result is returned as it is.
  while (repeat) {
    result = call();
    if (clock.now() - start >= limit) break;
    // The pause comes before the result test, so a non-busy answer still costs one poll before it
    // is returned.
    zelk::pauseFor(poll, poll);
    if (result != busyText) break;
  }
  return result;
}

std::string pollWhileWaiting(std::chrono::milliseconds limit, const std::string& busyText,
                             bool repeat, HandshakePeer& peer) {
  return retryWhileBusy(limit, busyText, repeat, [&] { return peer.queryStatus(); });
}

std::int32_t connectKorvoClient(HandshakePeer& peer) {
  const zelk::LinkTimeouts& timeouts = zelk::linkTimeouts();
  if (!zelk::waitUntil([&] { return !peer.isExporting(); }, timeouts.senderWait,
                       timeouts.handshakePoll)) {
    return UNKNOW_ERROR;
  }
  const std::string pluginPath = platform::utf16ToUtf8(zelkLinkState().linkFilePath);
  const std::string fenceResult =
      retryWhileBusy(kFenceRetryLimit, "", false, [&] { return peer.sendFence(pluginPath); });
  // Any non-empty text, which is the client's error text, counts as a network failure.
  if (!fenceResult.empty()) return NETWORK_ERROR;

  // Answers without a text are asked again, within the same bound as "WAIT".
  const auto deadline = zelk::waitClock().now() + timeouts.handshakeWait;
  const std::string wait = "WAIT";
  std::string status = pollWhileWaiting(timeouts.handshakeWait, wait, true, peer);
  while (status == kStatusNull && zelk::timeLeft(deadline).count() > 0) {
    zelk::pauseFor(timeouts.handshakePoll, timeouts.handshakePoll);
    status = pollWhileWaiting(zelk::timeLeft(deadline), wait, true, peer);
  }
  // "WAIT" maps to 10, and error texts and STATUS_NULL fall through to UNKNOW_ERROR.
  return statusResult(status).value_or(UNKNOW_ERROR);
}

std::int32_t connectKorvoClient() {
  SenderPeer peer;
  return connectKorvoClient(peer);
}

ConnectRet zelkInitKorvoClient(std::int32_t timeoutMs, const std::u16string& dccToolName) {
  // Outside KORVO mode the sender is left untouched.
  if (zelkLinkState().syncMode != SyncMode::KORVO) return SUCCESS;
  initKorvoClient(timeoutMs, platform::utf16ToUtf8(dccToolName));
  return static_cast<ConnectRet>(connectKorvoClient());
}
