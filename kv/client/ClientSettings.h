// Where and how a scene-sync client reaches the renderer's server. Every client of a send pass
// or a handshake step is built from one of these.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

struct ClientSettings {
  // Host name or address of the server.
  std::string server = "127.0.0.1";
  uint16_t port = 8080;
  // Time-out of every request not given its own, in milliseconds: the bound of the whole
  // request, connecting, sending and receiving.
  int32_t timeoutMs = 30000;
  // The host tool's name, carried by begin fences; the client itself does not use it.
  std::string dccToolName;
};

}  // namespace kv
