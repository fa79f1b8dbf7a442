/*
 * Fills a 16-byte identifier from getrandom, then sets its version and variant bits.
 */
#include "platform/Guid.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

bool newGuid(std::array<std::uint8_t, 16>& guid) {
  std::size_t filled = 0;
  while (filled < guid.size()) {
    // getrandom may return fewer bytes than asked or be interrupted, so the loop asks for the rest
    // and retries EINTR; any other error fails.
    const ssize_t n = ::getrandom(guid.data() + filled, guid.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(n);
  }
  guid[6] = static_cast<std::uint8_t>((guid[6] & 0x0F) | 0x40);  // version 4
  guid[8] = static_cast<std::uint8_t>((guid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return true;
}

}  // namespace platform
