#pragma once
// The renderer's command protocol over the process-wide RenderSocket.
//
// A command is an int32 code followed by its payload (little-endian int32 and float32, strings
// as an int32 count of UTF-16 units and the units) and, for some codes, a reply. One-shot
// commands open their own connection and close it again; they do nothing when the renderer's
// status block is missing or reads "not open" (except the model-type query), or while a sync
// connection is held. While no port is known (0xFFFF) a command reads the port block before
// it connects. The sync connect keeps its connection for the live send until
// disConnect.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "bridge/base/ZelkEnums.h"

enum RenderCommandCode : std::int32_t {
  kCmdLinkFile = 3,              // string link file path; answered through the status block
  kCmdScenes = 4,                // string model name; int32 n; n scene entries
  kCmdCameraTransformFov = 5,    // float32 x9 transform; float32 fov; string model path
  kCmdLightsDataXml = 6,         // string model name; string xml
  kCmdSyncConnect = 7,           // string model path -> int32 answer
  kCmdSendModelType = 9,         // string model name -> int32 model type
  kCmdMetaData = 10,             // string model path -> string reply
  kCmdSyncConnectV24 = 11,       // as 7, renderers of version 2.4 and later
  kCmdCameraJson = 12,           // string JSON
  kCmdScenesJson = 13,           // string JSON
  kCmdLightsJson = 14,           // string JSON
  kCmdMetaDataJson = 15,         // string JSON
  kCmdSyncConnectRelevant = 17,  // string model path; string connect argument -> int32 answer
  kCmdCameraAnimsJson = 18,      // string JSON
  kCmdSolarPositionJson = 22,    // string JSON
};

// One record of the scene list (command 4).
struct SceneListEntry {
  std::u16string id;
  std::u16string name;
  std::array<float, 9> camera{};
  float fieldOfView = 0.0f;
};

enum class LinkFileSend { Sent, NotConnected, SendFailed };

// Command 3 of the link state machine: connects to `port` (no status or held-connection
// check; a held connection is closed first), sends the link file path and closes.
[[nodiscard]] LinkFileSend sendLinkFileCommand(std::uint16_t port,
                                               const std::u16string& linkFilePath);

// The one-shot senders below return true when the whole command was sent, and false when
// it was skipped or a send failed.

// Command 4 as a one-shot. With an empty `modelFileName` nothing at all is sent (no
// connection is opened).
[[nodiscard]] bool sendSceneListCommand(const std::u16string& modelFileName,
                                        std::span<const SceneListEntry> scenes);

// Command 5 as a one-shot: the nine transform values in the caller's order, the field of
// view, then the model path.
[[nodiscard]] bool sendCameraTransformFovCommand(const std::array<float, 9>& transform,
                                                 float fieldOfView,
                                                 const std::u16string& modelFilePath);

// Command 6 as a one-shot.
[[nodiscard]] bool sendLightsDataXmlCommand(const std::u16string& modelFileName,
                                            const std::u16string& xml);

// Command 9: the model type the renderer wants for `modelFileName`. Skips the status check.
// 0 for an empty name (nothing sent), when skipped, without a reply or for a negative reply.
[[nodiscard]] std::int32_t querySendModelType(const std::u16string& modelFileName);

// Command 10: the renderer's metadata text for `modelFilePath`; "" when skipped or unanswered.
[[nodiscard]] std::u16string queryMetaData(const std::u16string& modelFilePath);

// Commands 12, 13, 14, 15, 18 and 22 as one-shots: the code and one string. Any other code is
// refused (false, nothing sent).
[[nodiscard]] bool sendTextCommand(std::int32_t code, const std::u16string& text);

// The sync connect with `code` 7, 11 or 17 (17 also sends `connectArgument`): NETWORK_ERROR
// when no connection can be made (`connected` unchanged). A `port` of 0xFFFF (none known) is
// first replaced by the one the port block publishes, as for the one-shot commands; otherwise the renderer's int32
// answer 0/1/2/3 becomes SUCCESS/USER_CANCEL/RENDER_BUSY_RENDERING/NOT_OPEN and anything else,
// or no answer within the acknowledgement time-out, UNKNOW_ERROR. On SUCCESS `connected`
// becomes true and the connection stays held; otherwise it is closed. Checks neither the
// renderer status nor a held connection (a held one is closed first). With `connectionId`,
// a SUCCESS also stores the held connection's identity there.
[[nodiscard]] ConnectRet syncConnect(std::uint16_t port, std::int32_t code,
                                     const std::u16string& modelFilePath,
                                     const std::u16string& connectArgument, bool& connected,
                                     std::uint64_t* connectionId = nullptr);

// Whether the sync connection a session made (its `connected` and `connectionId`) is still the
// one the client holds: false once another connect, the link command or a failed send has
// replaced or closed it.
bool holdsSyncConnection(bool connected, std::uint64_t connectionId);

// When `connected`, clears it and closes the client's connection, but only when that is the
// connection `connectionId` names (0: whichever is held); else nothing. A session whose
// connection another connect replaced never closes the newer one.
void disConnect(bool& connected, std::uint64_t connectionId = 0);
