/*
 * Keeps one process-wide stop check in a function-local static and throws WaitInterrupted when it
 * answers true.
 */
#include "platform/StopCheck.h"

#include <utility>

namespace platform {
namespace {

StopCheck& installed() {
  static StopCheck check;
  return check;
}

}  // namespace

void setStopCheck(StopCheck check) { installed() = std::move(check); }

void stopWhenAsked() {
  const StopCheck& check = installed();
  if (check && check()) throw WaitInterrupted();
}

}  // namespace platform
