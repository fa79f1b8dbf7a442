#include "bridge/session/SessionRegistry.h"

#include <utility>

#include "bridge/link/RenderSocket.h"

SessionRegistry::SessionRegistry() {
  // Statics are destroyed in reverse order of construction: built first, the process-wide
  // connection is still there when the registry's sessions are freed at exit.
  RenderSocket::instance();
}

Session SessionRegistry::create() {
  auto state = std::make_unique<SessionState>();
  state->engine().setModel(std::make_unique<ExportData>());
  const uint64_t id = lastId_ + 1;
  live_.emplace(id, std::move(state));
  lastId_ = id;
  return Session(id);
}

void SessionRegistry::destroy(const Session& session) {
  auto it = live_.find(session.id());
  if (it == live_.end()) return;
  // Take the state out of the table before it is freed, so nothing can find it half-freed.
  auto node = live_.extract(it);
}

SessionState* SessionRegistry::find(const Session& session) const {
  auto it = live_.find(session.id());
  return it == live_.end() ? nullptr : it->second.get();
}

SessionRegistry& sessions() {
  static SessionRegistry registry;
  return registry;
}
