#pragma once
// The connect and live-send steps of a session as host scripts call them: the model path that
// a connect announces, the choice of the connect code, and the version gate of the raw send.
// A renderer's version comes from readInstalledVersion; versions of 2.4 and later (and an
// unknown, empty version) speak the newer protocol.
#include <cstdint>
#include <string>

#include "bridge/base/ZelkEnums.h"
#include "bridge/session/ZelkSync.h"

// The path of the host's model file: the engine's, its camera and metadata records', and the
// process-wide one of the link state; leaves relevant mode.
void setModelFilePath(ZelkSync& engine, const std::u16string& path);
// As setModelFilePath, but enters relevant mode and leaves the link state's path as it was
// (the relevant connect names that one as the proxy parent).
void setRelevantModelFilePath(ZelkSync& engine, const std::u16string& path);

// The raw sync connect's code for an installed `version`: 11 from version 2.4 on, else 7.
// Throws as versionEqHigher does for a version part that is not a number.
std::int32_t rawConnectCode(const std::u16string& version);

// The raw sync connect to the renderer's published port with rawConnectCode of the installed
// version: the engine's model path goes with it; on SUCCESS `connected` is set and the
// connection stays open for the live sends. Throws as rawConnectCode, before connecting.
[[nodiscard]] ConnectRet rawSyncConnect(ZelkSync& engine);
// The processed sync connect: in relevant mode code 17 with the connect argument
// "proxyparent=" + the link state's model path (stored as the engine's connectArgument);
// otherwise code 7 and no argument.
[[nodiscard]] ConnectRet processedSyncConnect(ZelkSync& engine);

// HasConnected: whether this engine's sync connect holds the renderer connection now; false
// once another session's connect, the link command or a failed send has replaced or closed it.
bool hasConnected(const ZelkSync& engine);

// DisConnect: ends this engine's sync connection (never one that another session's connect
// has made since) with the transfer block kept for it, and clears `connected`.
void disConnectSession(ZelkSync& engine);

// The raw live send: for a renderer of version 2.4 or later the transfer with instance paths
// and then the plain one; for an older renderer the plain one alone. Returns the last send's
// result. Throws as rawConnectCode, before anything is sent.
[[nodiscard]] LiveSendResult sendRawForInstalledRenderer(ZelkSync& engine, bool genMatInstances);
