#pragma once
// What a live session owns: its engine (and, with the engine, its scene model) and the
// instancing flag handed to the live sends.
#include <memory>

#include "bridge/ZelkSync.h"

struct SessionState {
  // Builds the engine; the scene model is installed by the registry that makes the session.
  SessionState();
  // Frees the scene model first (the engine's pointer is cleared before it goes), then
  // the engine.
  ~SessionState();
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;

  std::unique_ptr<ZelkSync> sync;
  // (adapter, bound to sync)
  bool genMatInstances = false;
};
