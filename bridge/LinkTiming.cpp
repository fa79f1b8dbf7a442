/*
 * Holds the process-wide link timeouts and the clock that link waits use; tests may swap in their
 * own clock.
 */
#include "bridge/LinkTiming.h"

#include <thread>

namespace zelk {
namespace {

class SteadyWaitClock final : public WaitClock {
public:
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

SteadyWaitClock realClock;
WaitClock* currentClock = &realClock;

}  // namespace

LinkTimeouts& linkTimeouts() {
    static LinkTimeouts timeouts;
    return timeouts;
}

WaitClock& waitClock() { return *currentClock; }

// Null restores the steady clock; a swapped-in clock is not owned here.
void setWaitClock(WaitClock* clock) { currentClock = clock != nullptr ? clock : &realClock; }

}  // namespace zelk
