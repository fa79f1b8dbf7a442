#include "bridge/session/SessionState.h"

#include "bridge/session/LiveSession.h"

SessionState::SessionState()
    : sync_(std::make_unique<ZelkSync>()), adapter_(std::make_unique<MaxAdapter>(sync_.get())) {}

SessionState::~SessionState() {
  // A connection left held would outlive every handle that could end it, and would keep
  // the other sessions' renderer commands blocked.
  disConnectSession(*sync_);
  sync_->setModel(nullptr);
}
