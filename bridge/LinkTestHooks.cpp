/*
 * Returns process-wide link state to defaults for tests: socket closed, fresh state and timeouts,
 * real wait clock, no renderer system.
 */
#include "bridge/LinkTestHooks.h"

#include "bridge/LinkTiming.h"
#include "bridge/RenderSocket.h"
#include "bridge/RendererSystem.h"
#include "bridge/ZelkLinkState.h"

void resetLinkProcessStateForTesting() {
    RenderSocket::instance().close();
    zelkLinkState() = ZelkLinkState{};
    dccPluginInfo().clear();
    zelk::linkTimeouts() = zelk::LinkTimeouts{};
    zelk::setWaitClock(nullptr);
    setRendererSystem(nullptr);
}
