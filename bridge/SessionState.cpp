/*
 * Builds a session's engine and adapter; teardown frees the scene model first.
 */
#include "bridge/SessionState.h"

SessionState::SessionState()
    : sync(std::make_unique<ZelkSync>()), adapter(std::make_unique<MaxAdapter>(sync.get())) {}

SessionState::~SessionState() {
  if (sync) sync->exportData.reset();
}
