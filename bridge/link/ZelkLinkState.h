#pragma once
// Process-wide values that describe the link to the renderer rather than one session.
// Written and read only by calls that hold the interpreter lock, so there is no lock here.

#include <cstdint>
#include <string>

#include "bridge/base/ZelkEnums.h"

struct ZelkLinkState {
  std::u16string installDir;    // renderer installation folder, empty until known
  std::u16string linkFilePath;  // file given to the last link call
  SyncMode syncMode = SyncMode::SOCKET;
  std::u16string modelFilePath;  // model path last given to any session
  std::uint16_t port = 0xFFFF;   // renderer command port; 0xFFFF = none known
  ZelkRenderStatus renderStatus = ZelkRenderNotOpen;
  std::uint16_t userCancel = 0;  // as read from the status block; test the low byte
};

// The one link state of this process.
ZelkLinkState& zelkLinkState();

// The plug-in information text host scripts set once; written into the scene's info JSON.
std::u16string& dccPluginInfo();
