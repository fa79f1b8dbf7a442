#pragma once
// Every time-out and polling pause of the renderer link, in one place, the clock the polling
// waits use and the check that lets a person end them. Tests shorten the values and inject a
// clock and a check; production keeps these values and the host installs its check.

#include <chrono>
#include <functional>

#include "platform/StopCheck.h"

namespace zelk {

struct LinkTimeouts {
  using ms = std::chrono::milliseconds;
  // Opening a TCP connection to the renderer's command port.
  ms connect{3'000};
  // The reply to a one-shot command, and each send of a one-shot command.
  ms reply{10'000};
  // Each acknowledgement of a live send, the answer to a sync connect and every send on the
  // held session connection: the renderer may work (or ask its user) before it answers.
  ms acknowledgement{60'000};
  // The whole of one link call, every wait for the renderer and the retry included. The
  // environment variable ZELK_RENDERER_WAIT_MS (a positive number of milliseconds, read at
  // load) replaces it and handshakeWait, so that tests of a renderer that never answers end
  // soon.
  ms rendererWait{600'000};
  // Pause between status polls of the link state machine.
  ms linkPoll{300};
  // Pause before the link's second and last run after an unknown error.
  ms linkRetryPause{3'000};
  // The scene-sync handshake's wait while the renderer answers "WAIT" or nothing.
  ms handshakeWait{1'000'000};
  // The scene-sync server's protocol check before each handshake fence pair and query.
  ms handshakeCheck{1'000};
  // Pause between handshake status queries.
  ms handshakePoll{10};
  // The wait for the scene-sync sender to finish.
  ms senderWait{1'000'000};
};

// The values at load: the defaults above with the environment's override applied.
LinkTimeouts defaultLinkTimeouts();

// The values in force for this process (tests may change them; see LinkTestHooks.h).
LinkTimeouts& linkTimeouts();

// Time source and sleep of the polling waits.
class WaitClock {
public:
  virtual ~WaitClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};

// The clock in force: the steady clock and a real sleep unless a test installed another.
WaitClock& waitClock();

// Installs `clock` (not owned; must outlive its use) or, with nullptr, the real clock again.
void setWaitClock(WaitClock* clock);

// The check a person ends waits with, and how a wait ends then (platform/StopCheck.h).
using platform::setStopCheck;
using platform::StopCheck;
using platform::WaitInterrupted;

// The bounded poll every wait for the renderer uses: asks `ready` at once and after each
// `pause`, until it answers true (result true) or `limit` has passed on waitClock() (result
// false, `ready` asked one last time at the limit). After each sleep it asks the stop check
// and throws WaitInterrupted when that answers true.
// Not [[nodiscard]]: false is a normal outcome (time ran out); pollers go by what `ready` saw.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit,
               std::chrono::milliseconds pause);

// Sleeps `duration` in pauses of at most `pause`, asking the stop check after each as
// waitUntil does.
void pauseFor(std::chrono::milliseconds duration, std::chrono::milliseconds pause);

// What is left of the time until `deadline` on waitClock(); zero once it has passed.
std::chrono::milliseconds timeLeft(std::chrono::steady_clock::time_point deadline);

}  // namespace zelk
