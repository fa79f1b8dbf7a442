// libFuzzer target: the client's reading of a query answer, the one body a peer really sends.
// The body arrives as the HTTP library hands it over: in pieces, on a stream that cannot seek
// or tell its size, which throws what its source throws. The reader either gives nothing, or a
// response no longer than the body that writes and reads back to itself, or fails with
// "Protocol version doesn't match"; it never allocates ahead of the bytes that arrived.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "kv/client/ResponseReader.h"
#include "tests/kv/wire/WireStreams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  kvtest::ForwardOnlyBuf buf(bytes);
  std::istream body(&buf);
  body.exceptions(std::ios::badbit);
  try {
    const auto response = kv::readResponse(body);
    if (!response) return 0;
    const auto encoded = [](const kv::ResponseMessage& m) {
      std::ostringstream out;
      m.serialize(out);
      return out.str();
    };
    // Padding bytes are read whatever they hold and written as zeros, so the encoding need not
    // equal the body's bytes.
    const std::string once = encoded(*response);
    if (once.size() > bytes.size()) std::abort();
    kvtest::ForwardOnlyBuf againBuf(once);
    std::istream again(&againBuf);
    const auto back = kv::readResponse(again);
    if (!back || encoded(*back) != once) std::abort();
  } catch (const std::runtime_error& e) {
    if (std::strcmp(e.what(), "Protocol version doesn't match") != 0) std::abort();
  }
  return 0;
}
