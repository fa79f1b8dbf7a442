#pragma once
// What a live session owns: its engine (and, with the engine, its scene model), the mesh
// adapter bound to the engine, and the instancing flag handed to the live sends.
#include <memory>

#include "bridge/session/MaxAdapter.h"
#include "bridge/session/ZelkSync.h"

class SessionState {
public:
  // Builds the engine, then the adapter bound to it; the scene model is installed by the
  // registry that makes the session.
  SessionState();
  // Ends the engine's sync connection when it still holds one, with its transfer block (as
  // DisConnect), then frees the scene model first (the engine's pointer is cleared before it
  // goes), then the adapter, then the engine.
  ~SessionState();
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;

  ZelkSync& engine() { return *sync_; }
  MaxAdapter& adapter() { return *adapter_; }

  // Whether the live sends add a carrier instance per material.
  void setGenMatInstances(bool gen) { genMatInstances_ = gen; }
  bool genMatInstances() const { return genMatInstances_; }

private:
  std::unique_ptr<ZelkSync> sync_;
  std::unique_ptr<MaxAdapter> adapter_;
  bool genMatInstances_ = false;
};
