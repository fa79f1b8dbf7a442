#pragma once
// The renderer's published status and port blocks.
//
// The renderer creates and writes both blocks; the bridge only opens them by name for one read,
// copies the values into the link state and closes them again. A missing status block means
// the renderer is not running.

#include <string>
#include <string_view>

#include "bridge/link/ZelkLinkState.h"

// Fixed names of the renderer's blocks (before the name prefix, below).
inline constexpr std::string_view kStatusBlockName = "E35404FC215ED0F65A4EC1CCBB898CC8";
inline constexpr std::string_view kPortBlockName = "BD7A725E37C60EEFD473703CF7EC26DD";

// The system name of a renderer block: `fixedName` after the process's block-name prefix.
// The prefix is empty in production; the environment variable ZELK_IPC_PREFIX (read at load)
// or setRendererBlockPrefix lets a test renderer and the code under test use private names.
std::string rendererBlockName(std::string_view fixedName);

// Replaces the block-name prefix until the next one or the link's test reset (tests).
void setRendererBlockPrefix(std::string prefix);

// Refreshes `state.port` from the port block and returns true. When the block is missing,
// prints "Port share mem error!" on standard output, leaves `port` as it was and returns false.
// A block that exists but is too short or cannot be mapped sets `port` to 0, prints the same
// line and returns false.
// Not [[nodiscard]]: false is a normal outcome (no renderer); callers go by `port`, as above.
bool readRenderPort(ZelkLinkState& state);

// Refreshes zelkLinkState().renderStatus and .userCancel from the status block and returns
// true. With `clearCancel` the block's cancel flag is read and reset to 0 in one atomic
// exchange, so a cancel the renderer writes meanwhile is never lost; `userCancel` holds the
// value before the reset. Without it the block is opened read-only and left unchanged.
// Block missing: renderStatus = 0, userCancel unchanged, false, silently. Block too short or
// unmappable: the same, and the cancel flag is neither read nor cleared.
// Not [[nodiscard]]: false is a normal outcome (no renderer), kept as renderStatus 0.
bool readRenderStatus(bool clearCancel);
