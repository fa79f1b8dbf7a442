#pragma once
// Fresh identifiers: the stand-in for CoCreateGuid.
#include <array>
#include <cstdint>

namespace platform {

// Fills `guid` with a new random (version 4, RFC 4122 variant) identifier from the kernel's
// random source. False, with `guid` unspecified, when no random bytes could be had.
[[nodiscard]] bool newGuid(std::array<std::uint8_t, 16>& guid);

}  // namespace platform
