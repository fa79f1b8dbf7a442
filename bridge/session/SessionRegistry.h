#pragma once
// The live sessions of the process, addressed by their handles. A handle that holds no
// session, or whose session was destroyed, finds nothing, so no operation can reach freed
// state. Not thread-safe: the Python module's callers are serialised by the interpreter lock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "bridge/session/Session.h"
#include "bridge/session/SessionState.h"

class SessionRegistry {
public:
  // Makes sure the renderer connection outlives the registry: sessions still live at exit
  // end their sync connections when they are freed.
  SessionRegistry();

  // Makes a live session with a fresh, empty scene model and returns its handle.
  Session create();

  // Frees the session's state. Does nothing for a default handle or one whose session is
  // already gone (a second destroy is harmless). Other copies of the handle stay stale.
  void destroy(const Session& session);

  // The live state behind `session`, or null for a default, destroyed or foreign handle.
  SessionState* find(const Session& session) const;

  std::size_t liveCount() const { return live_.size(); }

private:
  uint64_t lastId_ = 0;
  std::unordered_map<uint64_t, std::unique_ptr<SessionState>> live_;
};

// The registry of the Python module's sessions; sessions still live at exit are freed then.
SessionRegistry& sessions();
