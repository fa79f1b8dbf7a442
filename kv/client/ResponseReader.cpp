#include "kv/client/ResponseReader.h"

#include <cstring>
#include <stdexcept>

namespace kv {

std::shared_ptr<ResponseMessage> readResponse(std::istream& body) {
  auto response = std::make_shared<ResponseMessage>();
  try {
    response->deserialize(body);
  } catch (const std::runtime_error& e) {
    // Another protocol version is the caller's to handle; any other reading error means no
    // answer could be read.
    if (std::strcmp(e.what(), kProtocolVersionMismatch) == 0) throw;
    return nullptr;
  }
  return response;
}

}  // namespace kv
