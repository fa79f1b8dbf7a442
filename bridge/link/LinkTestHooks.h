#pragma once
// Reset of the link's process-wide state between C++ test cases. Not bound to Python.

// Closes the command client's connection and restores every field of linkProcess() (the link
// state, the plug-in information text, the time-outs, the wait clock, the stop check and the
// block-name prefix) to its value at load. Layers above that keep state of their own reset it
// in their hook, after calling this one.
void resetLinkProcessStateForTesting();
