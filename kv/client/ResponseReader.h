// Reading the server's answer to a query: the one place where a query's response body, peer
// data, becomes a kv::ResponseMessage.
#pragma once

#include <istream>
#include <memory>

#include "kv/wire/ControlMessages.h"

namespace kv {

// Reads one response message from `body`. Empty when the body ends early or is inconsistent
// (the bounded readers' "Unexpected end of data"): nothing half-read is returned, and nothing
// is allocated ahead of the bytes that arrived. Throws std::runtime_error "Protocol version
// doesn't match" when the body speaks another protocol version, and lets through whatever
// the stream itself throws (the client makes its body stream throw the library's errors).
[[nodiscard]] std::shared_ptr<ResponseMessage> readResponse(std::istream& body);

}  // namespace kv
