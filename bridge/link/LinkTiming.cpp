#include "bridge/link/LinkTiming.h"

#include <algorithm>
#include <cstdlib>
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

LinkTimeouts defaultLinkTimeouts() {
    LinkTimeouts timeouts;
    if (const char* text = std::getenv("ZELK_RENDERER_WAIT_MS")) {
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        if (end != text && *end == '\0' && value > 0) timeouts.rendererWait = LinkTimeouts::ms(value);
    }
    return timeouts;
}

LinkTimeouts& linkTimeouts() {
    static LinkTimeouts timeouts = defaultLinkTimeouts();
    return timeouts;
}

WaitClock& waitClock() { return *currentClock; }

void setWaitClock(WaitClock* clock) { currentClock = clock != nullptr ? clock : &realClock; }

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit,
               std::chrono::milliseconds pause) {
    WaitClock& clock = waitClock();
    const auto deadline = clock.now() + limit;
    for (;;) {
        if (ready()) return true;
        const auto now = clock.now();
        if (now >= deadline) return false;
        clock.sleepFor(std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
    }
}

}  // namespace zelk
