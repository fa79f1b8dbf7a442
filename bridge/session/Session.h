#pragma once
// A host script's handle to a session. It names its session by a number that the registry
// never hands out twice, so a handle that outlives its session can never reach a session
// made later, whatever memory that one happens to occupy.
#include <cstdint>

class Session {
public:
  Session() = default;  // holds no session
  explicit Session(uint64_t id) : id_(id) {}

  // True for every handle a session was created for, also after that session was
  // destroyed: callers test it to tell a default handle from a created one.
  bool isValid() const { return id_ != 0; }
  uint64_t id() const { return id_; }

private:
  uint64_t id_ = 0;
};
