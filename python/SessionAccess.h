#pragma once
// How bound functions reach a session: only through the registry, so a default, destroyed
// or stale handle gets the function's failure value and never touches freed state.
#include "bridge/session/SessionRegistry.h"

// Returns body(state) for the live state behind `session`, or `failure` when there is none.
template <class R, class Body>
R withLiveSession(const Session& session, R failure, Body&& body) {
  SessionState* state = sessions().find(session);
  return state ? static_cast<R>(body(*state)) : failure;
}

// Runs body(state) for the live state behind `session`; does nothing when there is none.
template <class Body>
void withLiveSession(const Session& session, Body&& body) {
  if (SessionState* state = sessions().find(session)) body(*state);
}
