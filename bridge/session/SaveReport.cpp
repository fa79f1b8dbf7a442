/*
 * Prints the single diagnostic line of a failed save step and tells the caller whether the step
 * succeeded.
 */
#include "bridge/session/SaveReport.h"

#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"

bool reportedSave(std::string_view failText, const std::u16string& target,
                  const std::string& cause) {
  if (cause.empty()) return true;
  // The UTF-16 target is converted to UTF-8 so the whole line is one byte string.
  platform::diagLine(platform::DiagStream::Err,
                     std::string(failText) + " " + platform::utf16ToUtf8(target) + ": " + cause);
  return false;
}
