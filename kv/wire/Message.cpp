#include "kv/wire/Message.h"

#include <stdexcept>

#include "kv/wire/Primitives.h"

namespace kv {

Message::~Message() = default;

void Message::serialize(std::ostream& out) const {
  writeValue(out, protocolVersion);
  writeValue(out, sessionId);
  writeValue(out, messageId);
  writeValue(out, timestamp);
}

void Message::deserialize(std::istream& in) {
  readValue(in, protocolVersion);
  if (protocolVersion != kProtocolVersion) throw std::runtime_error(kProtocolVersionMismatch);
  readValue(in, sessionId);
  readValue(in, messageId);
  readValue(in, timestamp);
}

}  // namespace kv
