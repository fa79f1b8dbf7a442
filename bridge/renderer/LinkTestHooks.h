#pragma once
// Reset of the link's process-wide state between C++ test cases. Not bound to Python.

// Closes the command client's connection and restores the link state, the plug-in
// information text, the time-outs, the wait clock and the renderer system to their values at
// load.
// The block-name prefix is left as it is.
void resetLinkProcessStateForTesting();
