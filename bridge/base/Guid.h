#pragma once
#include <string>

// A new GUID as 32 upper-case hexadecimal digits without braces or dashes; "" when none could
// be made.
[[nodiscard]] std::string newGuidHex();
