#pragma once
// The check that lets the person at the host end a long wait (Ctrl-C): the host installs it
// once, and every wait that can last longer than a moment asks it between its pauses. Waits of
// every layer ask this one check, so one interrupt ends whichever of them is running.
#include <functional>

namespace platform {

// True when the person at the host asked to stop (an interrupt is pending). The host's check
// may leave its own error pending for its caller.
using StopCheck = std::function<bool()>;

// Installs `check` for every later wait; an empty one (the value at load) never stops.
void setStopCheck(StopCheck check);

// Asks the installed check; throws WaitInterrupted when it answers true.
void stopWhenAsked();

// How a wait ends when the stop check answered true. Everything a wait's caller holds is
// released as it unwinds, so the call ends as if it had never waited longer. It is no
// std::exception on purpose: handlers that turn a failed step into a result must let it pass
// to the host's boundary, which raises the error the host's check left pending.
struct WaitInterrupted {};

}  // namespace platform
