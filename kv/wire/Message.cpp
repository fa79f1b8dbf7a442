/*
 * Writes and reads the 20-byte message header in field order, and fills it before sending; each
 * derived message runs these before its own body.
 */
#include "kv/wire/Message.h"

#include <chrono>
#include <stdexcept>

#include "kv/wire/Primitives.h"

namespace kv {

Message::~Message() = default;

void Message::stamp(int32_t session, int32_t message) {
  protocolVersion = kProtocolVersion;
  sessionId = session;
  messageId = message;
  // The steady clock's epoch is unspecified, so the value measures intervals on the sending
  // machine rather than calendar time.
  timestamp = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}

void Message::serialize(std::ostream& out) const {
  writeValue(out, protocolVersion);
  writeValue(out, sessionId);
  writeValue(out, messageId);
  writeValue(out, timestamp);
}

void Message::deserialize(std::istream& in) {
  readValue(in, protocolVersion);
  // The version is checked right after it is read, so a message of another protocol is never
  // parsed with this layout.
  if (protocolVersion != kProtocolVersion) throw std::runtime_error(kProtocolVersionMismatch);
  readValue(in, sessionId);
  readValue(in, messageId);
  readValue(in, timestamp);
}

}  // namespace kv
