#pragma once
// The handshake with the renderer's local scene-sync server, used in KORVO sync mode instead of
// the TCP command channel: a protocol check and a begin and end fence that announce the host
// tool and the link file path, then status queries until the renderer stops answering "WAIT".
// Its final status word becomes the call's result through statusNameMap.
//
// Everything runs on the calling Python thread and blocks it. Every wait is bounded and
// paused (LinkTiming.h: handshakeWait, handshakePoll, senderWait, handshakeCheck) on
// waitClock(), and asks the stop check after each pause: an interrupt ends the call with
// zelk::WaitInterrupted. Exceptions of the scene-sync client (a "server_session_id" that is no
// int32, an answer of another protocol version) pass to the caller; nothing is printed.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/base/ZelkEnums.h"

// The status words of the renderer's server, compared byte for byte, and their results. 9 and
// 10 have no ConnectRet enumerator.
struct StatusName {
  std::string_view word;
  std::int32_t result;
};
inline constexpr std::array<StatusName, 6> statusNameMap = {{
    {"OK", SUCCESS},
    {"USER_CANCEL", USER_CANCEL},
    {"RENDERING", RENDER_BUSY_RENDERING},
    {"NOT_OPEN", NOT_OPEN},
    {"MODEL_INVALID", 9},
    {"WAIT", 10},
}};

// The result of a status word of the table, or nothing for any other text.
std::optional<std::int32_t> statusResult(std::string_view word);

// What queryKorvoStatus answers for a query answered without any text.
inline constexpr std::string_view kStatusNull = "STATUS_NULL";

// Points the process-wide sender at the local server (127.0.0.1:12121) with `timeoutMs` for
// each request (a value of 0 or below, which would fail every query, gives the client's
// default of 30 s), `dccToolName` (UTF-8), a fresh random session id and the link file path
// (UTF-8) as its scene path.
void initKorvoClient(std::int32_t timeoutMs, const std::string& dccToolName);

// One begin/end fence pair with a new client from the sender's settings, after a protocol
// check: the empty text when the check passed (the fences' own answers are not looked at),
// else the client's error text. The begin fence carries the sender's tool name, `pluginPath`
// and flag 1; the end fence two empty texts and flag 0.
[[nodiscard]] std::string sendKorvoFence(const std::string& pluginPath);

// One status query with a new client, after a protocol check: the renderer's status word,
// kStatusNull when the query was answered without a text or could not be read, or the
// client's error text when the check failed.
[[nodiscard]] std::string queryKorvoStatus();

// The handshake's repeat loop: one `call`; when its result differs from `busyText`, that
// result. Otherwise, while `repeat`: call again, stop once `limit` has passed since the first
// call, pause one handshake poll, and stop when the result differs from `busyText`. Returns
// the last result. A pause that the stop check ends throws zelk::WaitInterrupted.
[[nodiscard]] std::string retryWhileBusy(std::chrono::milliseconds limit,
                                         const std::string& busyText, bool repeat,
                                         const std::function<std::string()>& call);

// The sender-side steps of the handshake: the process-wide sender's (sendKorvoFence,
// queryKorvoStatus) in production, fakes in tests.
class HandshakePeer {
public:
  virtual ~HandshakePeer() = default;
  // Whether the sender's last send pass is still running.
  virtual bool isExporting() = 0;
  [[nodiscard]] virtual std::string sendFence(const std::string& pluginPath) = 0;
  [[nodiscard]] virtual std::string queryStatus() = 0;
};

// retryWhileBusy over `peer`'s status queries.
[[nodiscard]] std::string pollWhileWaiting(std::chrono::milliseconds limit,
                                           const std::string& busyText, bool repeat,
                                           HandshakePeer& peer);

// The handshake on `peer`:
// 1. waits (senderWait) for a running send pass to end; UNKNOW_ERROR when it does not;
// 2. one fence pair with the link file path; NETWORK_ERROR when it failed;
// 3. queries while the renderer answers "WAIT" or nothing (kStatusNull): the second right
//    after the first, then one handshake poll or more apart, for at most handshakeWait in all;
// 4. the result of the last status word in statusNameMap (10 when still "WAIT"), UNKNOW_ERROR
//    for any other word, error text or kStatusNull.
[[nodiscard]] std::int32_t connectKorvoClient(HandshakePeer& peer);
// The handshake on the process-wide sender.
[[nodiscard]] std::int32_t connectKorvoClient();

// What ZelkInitKorvoClient does: SUCCESS at once unless the sync mode is KORVO; else
// initKorvoClient and the handshake, whose result it returns (9 and 10 included).
[[nodiscard]] ConnectRet zelkInitKorvoClient(std::int32_t timeoutMs,
                                             const std::u16string& dccToolName);
