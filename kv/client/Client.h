// HTTP client of the scene-sync protocol: checks the server's protocol version, posts set,
// delete and fence messages, and posts queries whose answers are response messages.
//
// Every request opens its own connection (HTTP/1.0, "Connection: Close") to the settings'
// server and port, and the connection is closed after the answer; a client holds nothing
// between calls but `serverSessionId` and the last error text. Each request ends within its
// time-out as a whole, from the connect to the answer's last byte, however slowly the server
// sends; one that runs out of time fails as a time-out (below). Targets: GET
// "/protocol_version"; POST "set", "delete", "fence", "query" (bare words, no leading "/"),
// each with "Content-Type: application/octet-stream", "Expect: 100-continue" and the body's
// "Content-Length". The body is serialised twice, once into a counting stream to learn its
// length and once into the request, so it is never held in memory whole.
//
// Failures:
// - isServerAvailable: false, with "Could not reach server (timeout).", the library's error
//   text, "Server is not working." (status not 200) or "Version doesn't match server." (body
//   not 126), each followed by " [server:port]". A "server_session_id" header that is not a
//   decimal int32 throws std::invalid_argument or std::out_of_range to the caller.
// - query: an empty pointer, with "Could not reach server (timeout).", the library's error
//   text, "Server is stopped." (status not 200) or "Unexpected end of data" (an answer that
//   ends early or is inconsistent). An answer of another protocol version throws
//   std::runtime_error "Protocol version doesn't match" to the caller.
// - send: false on any failure; it leaves the error text as it was.
// A client is used by one thread; clients on different threads may run at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kv/client/ClientSettings.h"
#include "kv/scene/SetMessage.h"
#include "kv/wire/ControlMessages.h"

namespace kv {

class Client {
public:
  explicit Client(const ClientSettings& settings);

  // GET "/protocol_version": true when the server answers 200 with the body 126. Stores the
  // answer's "server_session_id" header (-1 when absent) before the status is looked at.
  [[nodiscard]] bool isServerAvailable(int32_t timeoutMs);

  // POST "query" with the settings' time-out, or with `timeoutMs`.
  [[nodiscard]] std::shared_ptr<ResponseMessage> query(const QueryMessage& message);
  [[nodiscard]] std::shared_ptr<ResponseMessage> query(const QueryMessage& message,
                                                       int32_t timeoutMs);

  // POST "set", "delete" or "fence": true iff the server answered with status 200.
  [[nodiscard]] bool send(const SetMessage& message);
  [[nodiscard]] bool send(const DeleteMessage& message);
  [[nodiscard]] bool send(const FenceMessage& message);

  const std::string& getErrorMessage() const { return errorMessage; }

  // The "server_session_id" of the last version check's answer.
  int32_t serverSessionId = -1;
  std::string server;
  uint16_t port = 0;
  int32_t timeoutMs = 0;
  std::string dccToolName;

private:
  // Sets the error text, with " [server:port]" after it when `withSuffix`.
  void fail(const std::string& text, bool withSuffix);

  std::string errorMessage;
};

}  // namespace kv
