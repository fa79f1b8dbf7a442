#pragma once
// How bound functions reach a session: only through the registry, so a default, destroyed
// or stale handle gets the function's failure value and never touches freed state.
//
// Most module functions are a plain forward to one engine operation; onLiveSession makes
// them from the operation itself:
//   m.def("ZelkAddLight", onLiveSession<&EntityStore::addLight>(), py::arg("session"), ...);
//   m.def("HasConnected", onLiveSession<&holdsConnection>(false), py::arg("session"));
// The operation is a member function of a session part (SessionState, ZelkSync, EntityStore,
// MaxAdapter) or a free function taking one of them first; the bound function takes the
// Session and then the operation's own parameters. Without a failure value it returns None
// (whatever the operation returns is dropped, as the host's API promises nothing more);
// with one it returns the operation's result converted to the failure value's type.
#include <utility>

#include "bridge/entity/EntityStore.h"
#include "bridge/session/MaxAdapter.h"
#include "bridge/session/SessionRegistry.h"
#include "bridge/session/ZelkSync.h"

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

// The part of a live session that an operation works on.
template <class Part>
Part& sessionPart(SessionState& state);
template <>
inline SessionState& sessionPart<SessionState>(SessionState& state) {
  return state;
}
template <>
inline ZelkSync& sessionPart<ZelkSync>(SessionState& state) {
  return state.engine();
}
template <>
inline EntityStore& sessionPart<EntityStore>(SessionState& state) {
  return state.engine().entities();
}
template <>
inline MaxAdapter& sessionPart<MaxAdapter>(SessionState& state) {
  return state.adapter();
}

namespace session_binding {

// Splits an operation's type into its part, its parameters after the part, and a call.
template <auto Op, class Type = decltype(Op)>
struct Operation;

template <auto Op, class Part, class R, class... Args>
struct Operation<Op, R (Part::*)(Args...)> {
  using Target = Part;
  static decltype(auto) call(Part& part, Args... args) {
    return (part.*Op)(std::forward<Args>(args)...);
  }
};
template <auto Op, class Part, class R, class... Args>
struct Operation<Op, R (Part::*)(Args...) const> {
  using Target = Part;
  static decltype(auto) call(Part& part, Args... args) {
    return (part.*Op)(std::forward<Args>(args)...);
  }
};
template <auto Op, class Part, class R, class... Args>
struct Operation<Op, R (*)(Part&, Args...)> {
  using Target = Part;
  static decltype(auto) call(Part& part, Args... args) {
    return Op(part, std::forward<Args>(args)...);
  }
};

// The bound function for an operation whose parameters after the part are Args.
template <auto Op, class Call = decltype(&Operation<Op>::call)>
struct Bound;

template <auto Op, class Part, class R, class... Args>
struct Bound<Op, R (*)(Part&, Args...)> {
  static auto function() {
    return [](Session session, Args... args) {
      withLiveSession(session, [&](SessionState& state) {
        Operation<Op>::call(sessionPart<Part>(state), std::forward<Args>(args)...);
      });
    };
  }
  template <class Failure>
  static auto function(Failure failure) {
    return [failure](Session session, Args... args) {
      return withLiveSession(session, failure, [&](SessionState& state) {
        return Operation<Op>::call(sessionPart<Part>(state), std::forward<Args>(args)...);
      });
    };
  }
};

}  // namespace session_binding

// The bound function of `Op` that returns None; nothing happens for a dead handle.
template <auto Op>
auto onLiveSession() {
  return session_binding::Bound<Op>::function();
}

// The bound function of `Op` that returns its result as a `Failure`, and `failure` for a
// dead handle.
template <auto Op, class Failure>
auto onLiveSession(Failure failure) {
  return session_binding::Bound<Op>::template function<Failure>(failure);
}
