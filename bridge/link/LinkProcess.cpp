/*
 * Holds the one process-wide LinkProcess as a function-local static and exposes its fields through
 * small accessors.
 */
#include "bridge/link/LinkProcess.h"

#include <cstdlib>

std::string LinkProcess::blockPrefixFromEnvironment() {
  const char* prefix = std::getenv("ZELK_IPC_PREFIX");
  // An unset variable gives the empty prefix.
  return prefix != nullptr ? prefix : "";
}

LinkProcess& linkProcess() {
  static LinkProcess process;
  return process;
}

ZelkLinkState& zelkLinkState() { return linkProcess().state; }

std::u16string& dccPluginInfo() { return linkProcess().dccPluginInfo; }
