/*
 * Supplies the link time-outs, the wait clock and bounded polling. Defaults are read from the
 * environment, and the clock comes from the process record or a static steady clock. waitUntil
 * sleeps in slices capped by the deadline and checks for a stop request after each sleep.
 */
#include "bridge/link/LinkTiming.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "bridge/link/LinkProcess.h"

namespace zelk {
namespace {

class SteadyWaitClock final : public WaitClock {
public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleepFor(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

}  // namespace

LinkTimeouts defaultLinkTimeouts() {
  LinkTimeouts timeouts;
  if (const char* text = std::getenv("ZELK_RENDERER_WAIT_MS")) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // Only a whole positive decimal number is accepted: "5000" sets both waits to 5 s, while "5s",
    // "" or "0" keep the defaults.
    if (end != text && *end == '\0' && value > 0) {
      timeouts.rendererWait = LinkTimeouts::ms(value);
      timeouts.handshakeWait = LinkTimeouts::ms(value);
    }
  }
  return timeouts;
}

LinkTimeouts& linkTimeouts() { return linkProcess().timeouts; }

WaitClock& waitClock() {
  static SteadyWaitClock realClock;
  WaitClock* installed = linkProcess().clock;
  return installed != nullptr ? *installed : realClock;
}

void setWaitClock(WaitClock* clock) { linkProcess().clock = clock; }

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit,
               std::chrono::milliseconds pause) {
  WaitClock& clock = waitClock();
  const auto deadline = clock.now() + limit;
  for (;;) {
    if (ready()) return true;
    const auto now = clock.now();
    if (now >= deadline) return false;
    // The sleep never passes the deadline: with 250 ms left and a 300 ms pause it sleeps 250 ms,
    // then asks ready once more before returning false.
    clock.sleepFor(
        std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
    platform::stopWhenAsked();
  }
}

void pauseFor(std::chrono::milliseconds duration, std::chrono::milliseconds pause) {
  waitUntil([] { return false; }, duration, pause);
}

std::chrono::milliseconds timeLeft(std::chrono::steady_clock::time_point deadline) {
  const auto now = waitClock().now();
  // Clamped to zero, so a passed deadline never gives a negative duration.
  if (now >= deadline) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
}

}  // namespace zelk
