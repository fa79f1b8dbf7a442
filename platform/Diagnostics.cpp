#include "platform/Diagnostics.h"

#include <cstdio>
#include <string>

namespace platform {

void diagLine(DiagStream stream, std::string_view line) {
  std::FILE* file = stream == DiagStream::Out ? stdout : stderr;
  std::string text;
  try {
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
  } catch (...) {
    return;  // a diagnostic is never worth an exception
  }
  // C stdio, which std::cout shares by default: lines keep their order with other output.
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

}  // namespace platform
