#pragma once
#include <string>

namespace zelktest {

// True for exactly 32 upper-case hexadecimal digits, the client-id and GUID text form.
inline bool isGuidText(const std::string& text) {
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace zelktest
