/*
 * Resets the link layer's state first, then drops any installed system.
 */
#include "bridge/renderer/RendererTestHooks.h"

#include "bridge/link/LinkTestHooks.h"
#include "bridge/renderer/RendererSystem.h"

void resetRendererProcessStateForTesting() {
  resetLinkProcessStateForTesting();
  setRendererSystem(nullptr);
}
