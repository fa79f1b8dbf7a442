#pragma once
// The one path for diagnostic lines: UTF-8 text, byte-oriented streams only. (A wide write to
// stdout would switch its orientation and silently drop every later narrow line.)
#include <string_view>

namespace platform {

enum class DiagStream { Out, Err };

// Writes `line` (UTF-8, without line end) followed by '\n' to standard output or standard
// error as one write, and flushes, so lines from several threads never interleave and a host
// that dies right after still shows them. Write errors are ignored.
// Whatever names or causes the line holds, it stays one line of plain text: every control
// character is written as an escape, so that a name can neither split the line nor drive the
// terminal that shows it: "\n", "\r" and "\t" as such, the rest of C0, DEL and C1
// (U+0080-U+009F) as "\x1b", "\x7f", "\x9b". A byte that is not part of well-formed UTF-8 is
// escaped the same way, since a terminal in another encoding may take it for C1. Everything
// else, the backslash included, stays as it is.
void diagLine(DiagStream stream, std::string_view line);

}  // namespace platform
