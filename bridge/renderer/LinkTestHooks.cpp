/*
 * Puts the link's process-wide state back to its load-time values, so no test case sees another's
 * socket, time-outs, clock or renderer system.
 */
#include "bridge/renderer/LinkTestHooks.h"

#include "bridge/link/LinkTiming.h"
#include "bridge/link/RenderSocket.h"
#include "bridge/renderer/RendererSystem.h"
#include "bridge/link/ZelkLinkState.h"

void resetLinkProcessStateForTesting() {
    RenderSocket::instance().close();
    zelkLinkState() = ZelkLinkState{};
    dccPluginInfo().clear();
    zelk::linkTimeouts() = zelk::LinkTimeouts{};
    zelk::setWaitClock(nullptr);
    setRendererSystem(nullptr);
}
