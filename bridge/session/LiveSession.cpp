#include "bridge/session/LiveSession.h"

#include "bridge/link/RenderCommands.h"
#include "bridge/renderer/RendererDiscovery.h"
#include "bridge/renderer/VersionCompare.h"
#include "bridge/link/ZelkLinkState.h"

namespace {

// The renderer version from which the newer connect code and the instance paths apply.
constexpr char16_t kInstancePathVersion[] = u"2.4";

bool speaksInstancePaths() { return versionEqHigher(readInstalledVersion(), kInstancePathVersion); }

}  // namespace

void setModelFilePath(ZelkSync& engine, const std::u16string& path) {
  engine.setModelFilePath(path, false);
  zelkLinkState().modelFilePath = path;
}

void setRelevantModelFilePath(ZelkSync& engine, const std::u16string& path) {
  engine.setModelFilePath(path, true);
}

std::int32_t rawConnectCode(const std::u16string& version) {
  return versionEqHigher(version, kInstancePathVersion) ? kCmdSyncConnectV24 : kCmdSyncConnect;
}

ConnectRet rawSyncConnect(ZelkSync& engine) {
  const std::int32_t code = rawConnectCode(readInstalledVersion());
  return engine.connection().connect(zelkLinkState().port, code, engine.modelFilePath());
}

ConnectRet processedSyncConnect(ZelkSync& engine) {
  std::int32_t code = kCmdSyncConnect;
  if (engine.relevantMode()) {
    engine.connection().setArgument(u"proxyparent=" + zelkLinkState().modelFilePath);
    code = kCmdSyncConnectRelevant;
  }
  return engine.connection().connect(zelkLinkState().port, code, engine.modelFilePath());
}

bool hasConnected(const ZelkSync& engine) {
  return holdsSyncConnection(engine.connection().connected(), engine.connection().id());
}

void disConnectSession(ZelkSync& engine) {
  // Closing the connection also removes the transfer block kept for it.
  engine.connection().disconnect();
}

LiveSendResult sendRawForInstalledRenderer(ZelkSync& engine, bool genMatInstances) {
  // A failed first transfer closes the connection, so the second one reports it.
  if (speaksInstancePaths()) (void)engine.sendRawWithInstancePaths(genMatInstances);
  return engine.sendRaw(genMatInstances);
}
