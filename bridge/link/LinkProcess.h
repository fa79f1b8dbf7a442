#pragma once
// Everything the renderer link keeps for the whole process, in one record, so that one reset
// (LinkTestHooks.h) restores all of it between tests. The accessors in ZelkLinkState.h,
// LinkTiming.h and RenderBlocks.h read and write its fields; code outside link/ uses those.
//
// The command client (RenderSocket) is not a field: it lives as long as the sessions that
// hold its connection (see RenderSocket::instance); the reset only closes its connection.
#include <string>

#include "bridge/link/LinkTiming.h"
#include "bridge/link/ZelkLinkState.h"

struct LinkProcess {
  ZelkLinkState state;
  // The plug-in information text host scripts set once.
  std::u16string dccPluginInfo;
  zelk::LinkTimeouts timeouts = zelk::defaultLinkTimeouts();
  // The clock of the waits; null: the steady clock with a real sleep.
  zelk::WaitClock* clock = nullptr;
  // Put before the renderer's block names; from ZELK_IPC_PREFIX, empty in production.
  std::string blockPrefix = blockPrefixFromEnvironment();

  static std::string blockPrefixFromEnvironment();
};

// The one record of this process, with the values above at load.
LinkProcess& linkProcess();
