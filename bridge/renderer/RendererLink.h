#pragma once
// The link state machine that brings the renderer into the linked state (its project is the
// host's link file), the status report it polls, and the status refresh host scripts call.
//
// Every wait polls at linkTimeouts().linkPoll on zelk::waitClock(), and all the waits of one
// call share one bound: a renderer that never reaches the awaited state within
// linkTimeouts().rendererWait of the call's start gives UNKNOW_ERROR. A call starts the
// renderer at most once. Every wait asks the stop check after each sleep and, when it answers
// true, ends the call by throwing zelk::WaitInterrupted (LinkTiming.h); nothing is held then.
#include <string>

#include "bridge/base/ZelkEnums.h"

// Prints "Sync status" and the status read from the status block (without clearing the
// cancel flag) on standard output; true when the renderer runs with no project open.
bool reportSyncStatus();

// One run of the link within its own bound, starting at the probe of the status block:
// - renderer not running: starts it (NOT_INSTALLED, UNSUPPORTED_VERSION, or UNKNOW_ERROR when
//   the launcher cannot be started), then waits for it as below;
// - running: RENDER_BUSY_UPDATING while the updater runs, UNKNOW_ERROR without port or status
//   block, SUCCESS at once when a project is open (nothing is sent), RENDER_BUSY_RENDERING
//   while it renders; otherwise it waits for it as below.
// The wait: up to 15 polls for the status block; the status "no project" (RENDER_BUSY_UPDATING
// when the updater starts meanwhile); the port (RENDER_BUSY_UPDATING or UNKNOW_ERROR when the
// status block goes away). A port of 0xFFFF or a failed connect or send of the link command
// gives NETWORK_ERROR ("Socket cannot connect!" on a failed connect). A cancel flag left in
// the block is cleared just before the link command, so only a cancel that answers this
// command counts. Then it polls the status with clearing: USER_CANCEL when the renderer's user
// cancelled, SUCCESS once the project is open, RENDER_BUSY_UPDATING or UNKNOW_ERROR when the
// status block goes away.
[[nodiscard]] ConnectRet startLink();

// The link call of host scripts: linkFilePath = `filePath`, with "[M_Realtime]" appended in
// KORVO mode; then a run as startLink, and once more after linkTimeouts().linkRetryPause when
// the first run gives UNKNOW_ERROR and the pause leaves time within the one bound. The second
// run never starts the renderer again: when the first started it and its status block is gone,
// the result is UNKNOW_ERROR at once.
[[nodiscard]] ConnectRet startLinkZelkRender(const std::u16string& filePath);

// Refreshes the status from the status block, clearing the block's cancel flag, and returns
// it; ZelkRenderNotOpen when the renderer is not running. Never fails.
ZelkRenderStatus refreshRenderStatus();
