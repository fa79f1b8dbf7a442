#include "bridge/SessionState.h"

SessionState::SessionState() : sync(std::make_unique<ZelkSync>()) {}

SessionState::~SessionState() {
  if (sync) sync->exportData.reset();
}
