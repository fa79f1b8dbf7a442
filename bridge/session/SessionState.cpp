#include "bridge/session/SessionState.h"

#include "bridge/session/LiveSession.h"

SessionState::SessionState()
    : sync(std::make_unique<ZelkSync>()), adapter(std::make_unique<MaxAdapter>(sync.get())) {}

SessionState::~SessionState() {
  if (!sync) return;
  // A connection left held would outlive every handle that could end it, and would keep
  // the other sessions' renderer commands blocked.
  disConnectSession(*sync);
  sync->exportData.reset();
}
