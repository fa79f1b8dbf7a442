/*
 * Passes this session's own flag, connection identity and argument to syncConnect and disConnect.
 */
#include "bridge/link/SyncConnection.h"

#include "bridge/link/RenderCommands.h"

ConnectRet SyncConnection::connect(std::uint16_t port, std::int32_t code,
                                   const std::u16string& modelFilePath) {
  return syncConnect(port, code, modelFilePath, argument_, connected_, &id_);
}

void SyncConnection::disconnect() { disConnect(connected_, id_); }
