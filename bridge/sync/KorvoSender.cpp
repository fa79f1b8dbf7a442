/*
 * Keeps the scene sender and the handshake counter together in one function-local static, built on
 * first use and shared by every accessor.
 */
#include "bridge/sync/KorvoSender.h"

#include <memory>

#include "bridge/sync/SyncTestHooks.h"

namespace {

struct KorvoProcess {
  // Behind a pointer so that the test reset can replace it.
  std::unique_ptr<kv::AsyncSceneSender> sender = std::make_unique<kv::AsyncSceneSender>(-1);
  std::int32_t handshakeMessageId = 0;
};

KorvoProcess& korvoProcess() {
  static KorvoProcess process;
  return process;
}

}  // namespace

kv::AsyncSceneSender& korvoSender() { return *korvoProcess().sender; }

std::int32_t nextHandshakeMessageId() { return korvoProcess().handshakeMessageId++; }

void resetSyncProcessStateForTesting() {
  resetLinkProcessStateForTesting();
  KorvoProcess atLoad;
  // Swapping with a default-built value restores the load-time sender and counter; the old ones
  // are destroyed with atLoad.
  std::swap(korvoProcess(), atLoad);
}
