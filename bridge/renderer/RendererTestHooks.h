#pragma once
// Reset of the renderer layer's process-wide state between C++ test cases. Not bound to Python.

// Resets the link below (resetLinkProcessStateForTesting) and installs the system's own
// registry, process list and launcher again.
void resetRendererProcessStateForTesting();
