// libFuzzer target: the client's reading of a query answer, the one body a peer really sends.
// The body arrives as the HTTP library hands it over: in pieces, on a stream that cannot seek
// or tell its size, which throws what its source throws. The reader either gives nothing, or a
// response whose encoding is exactly the bytes it consumed, or fails with "Protocol version
// doesn't match"; it never allocates ahead of the bytes that arrived.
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
    std::ostringstream out;
    response->serialize(out);
    const std::string again = out.str();
    if (again.size() > bytes.size() || bytes.compare(0, again.size(), again) != 0) std::abort();
  } catch (const std::runtime_error& e) {
    if (std::strcmp(e.what(), "Protocol version doesn't match") != 0) std::abort();
  }
  return 0;
}
