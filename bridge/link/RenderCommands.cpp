#include "bridge/link/RenderCommands.h"

#include "bridge/link/LinkTiming.h"
#include "bridge/link/RenderBlocks.h"
#include "bridge/link/RenderSocket.h"
#include "bridge/link/ZelkLinkState.h"

namespace {

constexpr std::uint16_t kNoPort = 0xFFFF;

// Connects to `port` or, while no port is known, to the one the renderer publishes now: a
// renderer that runs before this process ever linked to it is found by its first command.
// When the port block names no port either, nothing is tried (and the block is not read twice).
[[nodiscard]] bool connectToRenderer(RenderSocket& socket, std::uint16_t port) {
  if (port == kNoPort) {
    ZelkLinkState& state = zelkLinkState();
    readRenderPort(state);
    port = state.port;
    if (port == kNoPort) {
      socket.close();
      return false;
    }
  }
  return socket.connect(port);
}

// The steps every one-shot command shares; `body` writes the command and reads its reply.
// False when the command was skipped (renderer not running, sync connection held, or no
// connection could be made) or a send failed (which closes the socket and clears `open`).
template <typename Body>
[[nodiscard]] bool runOneShot(bool checkStatus, Body&& body) {
  if (checkStatus &&
      (!readRenderStatus(false) || zelkLinkState().renderStatus == ZelkRenderNotOpen))
    return false;
  RenderSocket& socket = RenderSocket::instance();
  if (socket.isOpen()) return false;
  if (!connectToRenderer(socket, zelkLinkState().port)) return false;
  body(socket);
  const bool sent = socket.isOpen();
  socket.close();
  return sent;
}

bool isTextCommand(std::int32_t code) {
  switch (code) {
    case kCmdCameraJson:
    case kCmdScenesJson:
    case kCmdLightsJson:
    case kCmdMetaDataJson:
    case kCmdCameraAnimsJson:
    case kCmdSolarPositionJson: return true;
    default: return false;
  }
}

void sendFloats(RenderSocket& socket, const float* values, std::size_t count) {
  socket.sendBytes(values, count * sizeof(float));
}

}  // namespace

LinkFileSend sendLinkFileCommand(std::uint16_t port, const std::u16string& linkFilePath) {
  RenderSocket& socket = RenderSocket::instance();
  if (!socket.connect(port)) return LinkFileSend::NotConnected;
  socket.sendInt(kCmdLinkFile);
  socket.sendString(linkFilePath);
  const bool sent = socket.isOpen();
  socket.close();
  return sent ? LinkFileSend::Sent : LinkFileSend::SendFailed;
}

bool sendSceneListCommand(const std::u16string& modelFileName,
                          std::span<const SceneListEntry> scenes) {
  if (modelFileName.empty()) return false;
  return runOneShot(true, [&](RenderSocket& socket) {
    socket.sendInt(kCmdScenes);
    socket.sendString(modelFileName);
    socket.sendInt(static_cast<std::int32_t>(scenes.size()));
    for (const SceneListEntry& scene : scenes) {
      socket.sendString(scene.id);
      socket.sendString(scene.name);
      sendFloats(socket, scene.camera.data(), scene.camera.size());
      sendFloats(socket, &scene.fieldOfView, 1);
    }
  });
}

bool sendCameraTransformFovCommand(const std::array<float, 9>& transform, float fieldOfView,
                                   const std::u16string& modelFilePath) {
  return runOneShot(true, [&](RenderSocket& socket) {
    socket.sendInt(kCmdCameraTransformFov);
    sendFloats(socket, transform.data(), transform.size());
    sendFloats(socket, &fieldOfView, 1);
    socket.sendString(modelFilePath);
  });
}

bool sendLightsDataXmlCommand(const std::u16string& modelFileName, const std::u16string& xml) {
  return runOneShot(true, [&](RenderSocket& socket) {
    socket.sendInt(kCmdLightsDataXml);
    socket.sendString(modelFileName);
    socket.sendString(xml);
  });
}

std::int32_t querySendModelType(const std::u16string& modelFileName) {
  if (modelFileName.empty()) return 0;
  std::int32_t type = 0;
  // A query that was skipped or failed leaves the answer at 0.
  (void)runOneShot(false, [&](RenderSocket& socket) {
    socket.sendInt(kCmdSendModelType);
    socket.sendString(modelFileName);
    if (!socket.holdsConnection()) return;
    const auto reply = socket.receiveInt();
    if (reply && *reply > 0) type = *reply;
  });
  return type;
}

std::u16string queryMetaData(const std::u16string& modelFilePath) {
  std::u16string text;
  // A query that was skipped or failed leaves the answer empty.
  (void)runOneShot(true, [&](RenderSocket& socket) {
    socket.sendInt(kCmdMetaData);
    socket.sendString(modelFilePath);
    if (socket.holdsConnection()) text = socket.receiveString();
  });
  return text;
}

bool sendTextCommand(std::int32_t code, const std::u16string& text) {
  if (!isTextCommand(code)) return false;
  return runOneShot(true, [&](RenderSocket& socket) {
    socket.sendInt(code);
    socket.sendString(text);
  });
}

ConnectRet syncConnect(std::uint16_t port, std::int32_t code, const std::u16string& modelFilePath,
                       const std::u16string& connectArgument, bool& connected,
                       std::uint64_t* connectionId) {
  RenderSocket& socket = RenderSocket::instance();
  if (!connectToRenderer(socket, port)) return NETWORK_ERROR;
  socket.setIoTimeout(zelk::linkTimeouts().acknowledgement);
  socket.sendInt(code);
  socket.sendString(modelFilePath);
  if (code == kCmdSyncConnectRelevant) socket.sendString(connectArgument);
  const auto answer = socket.holdsConnection() ? socket.receiveInt() : std::nullopt;
  ConnectRet result = UNKNOW_ERROR;
  if (answer) {
    switch (*answer) {
      case 0: result = SUCCESS; break;
      case 1: result = USER_CANCEL; break;
      case 2: result = RENDER_BUSY_RENDERING; break;
      case 3: result = NOT_OPEN; break;
      default: break;
    }
  }
  if (result == SUCCESS) {
    connected = true;
    if (connectionId) *connectionId = socket.connectionId();
  } else
    socket.close();
  return result;
}

bool holdsSyncConnection(bool connected, std::uint64_t connectionId) {
  return connected && connectionId != 0 && RenderSocket::instance().connectionId() == connectionId;
}

void disConnect(bool& connected, std::uint64_t connectionId) {
  if (!connected) return;
  RenderSocket& socket = RenderSocket::instance();
  if (connectionId == 0 || socket.connectionId() == connectionId) socket.close();
  connected = false;
}
