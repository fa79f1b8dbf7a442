#pragma once
// The argument check of the operations host scripts reach: a value that does not fit is
// refused before anything changes, as std::invalid_argument (ValueError in Python).
#include <stdexcept>
#include <string>

inline void require(bool condition, const char* message) {
  if (!condition) throw std::invalid_argument(message);
}

inline void require(bool condition, const std::string& message) {
  if (!condition) throw std::invalid_argument(message);
}
