#pragma once
// Reset of the scene-sync handshake's process-wide state between C++ test cases. Not bound to
// Python.
#include "bridge/link/LinkTestHooks.h"

// resetLinkProcessStateForTesting, then a new sender and a message counter back at 0.
void resetSyncProcessStateForTesting();
