#pragma once
// One session's sync connection: whether its connect holds the renderer connection, which
// connection that is (another session's connect may replace it), and the extra text of the
// relevant-model connect. The connection itself is the process-wide client's (RenderSocket);
// this only remembers what this session made of it.
#include <cstdint>
#include <string>
#include <utility>

#include "bridge/base/ZelkEnums.h"

class SyncConnection {
public:
  // syncConnect with this connection's argument (RenderCommands.h); on SUCCESS the connection
  // is held and its identity remembered.
  [[nodiscard]] ConnectRet connect(std::uint16_t port, std::int32_t code,
                                   const std::u16string& modelFilePath);
  // disConnect of this connection only: one that another connect made since stays open.
  void disconnect();
  // The held connection was found gone or was closed by a failed transfer.
  void markLost() { connected_ = false; }

  // Whether a connect holds the renderer connection open, as far as this session knows.
  bool connected() const { return connected_; }
  // Identity of the client's connection that this session's connect made.
  std::uint64_t id() const { return id_; }

  // Extra text of the relevant-model sync connect ("proxyparent=" + path).
  const std::u16string& argument() const { return argument_; }
  void setArgument(std::u16string argument) { argument_ = std::move(argument); }

private:
  bool connected_ = false;
  std::uint64_t id_ = 0;
  std::u16string argument_;
};
