#pragma once
// The one path for diagnostic lines: UTF-8 text, byte-oriented streams only. (A wide write to
// stdout would switch its orientation and silently drop every later narrow line.)
#include <string_view>

namespace platform {

enum class DiagStream { Out, Err };

// Writes `line` (UTF-8, without line end) followed by '\n' to standard output or standard
// error as one write, and flushes, so lines from several threads never interleave and a host
// that dies right after still shows them. Write errors are ignored.
void diagLine(DiagStream stream, std::string_view line);

}  // namespace platform
