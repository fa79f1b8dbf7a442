#pragma once
// The link state machine that brings the renderer into the linked state (its project is the
// host's link file), the status report it polls, and the status refresh host scripts call.
//
// Every wait polls at linkTimeouts().linkPoll on zelk::waitClock() and is bounded: a renderer
// that never reaches the awaited state within linkTimeouts().rendererWait gives UNKNOW_ERROR.
#include <string>

#include "bridge/base/ZelkEnums.h"

// Prints "Sync status" and the status read from the status block (without clearing the
// cancel flag) on standard output; true when the renderer runs with no project open.
bool reportSyncStatus();

// One run of the link, starting at the probe of the status block:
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
ConnectRet startLink();

// The link call of host scripts: linkFilePath = `filePath`, with "[M_Realtime]" appended in
// KORVO mode; then startLink, and once more after linkTimeouts().linkRetryPause when the first
// run gives UNKNOW_ERROR.
ConnectRet startLinkZelkRender(const std::u16string& filePath);

// Refreshes the status from the status block, clearing the block's cancel flag, and returns
// it; ZelkRenderNotOpen when the renderer is not running. Never fails.
ZelkRenderStatus refreshRenderStatus();
