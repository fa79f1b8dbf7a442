// Ships a scene exporter's batch to the renderer's scene-sync server in a send pass on a
// worker thread.
//
// A pass (send) calls onPrepare; returns if every queue but `propertyInfos` is empty; calls
// onBeginSend; derives the entities' data flags, numbers them by path and sorts them by
// `order` (entities, early entities, instance meshes); then, on one client built from
// `clientSettings`, posts in this order: a begin fence (tool name, `scenePath`, `fenceFlag`),
// a set message of `assets`, one per separate asset, one of `propertyInfos`, one of
// `earlyEntities`, one of `assetsWithEntities` with `entities`, one per instance mesh, one of
// `instanceInfos`, one of `lateAssets` (each only when its queue is not empty), a delete
// message when a delete queue is not empty, and an end fence. Every message carries the
// sender's session id, the next message id (consecutive over passes, fences included) and the
// steady clock in nanoseconds. All accepted: onSuccess. The first refusal (any status but
// 200, or no answer) ends the posting at once, without an end fence: onFailure. Then
// onComplete, then clear().
//
// An exception inside a pass (a callback's, an allocation's) ends it where it happens,
// without further messages, callbacks or clear(); wait() passes it on, and so does the next
// startExport(). A callback that calls wait() or startExport() on its own pass gets
// std::logic_error (waiting for itself would never end). The destructor waits for a running
// pass and drops its exception.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>

#include "kv/client/Client.h"
#include "kv/client/ClientSettings.h"
#include "kv/client/SceneExporter.h"

namespace kv {

// A fresh session number, uniform in 0 to 0x70000000, from a Mersenne Twister seeded by the
// system's random device at each call.
int32_t randomSessionId();

class AsyncSceneSender : public SceneExporter {
public:
  // A session id of -1 draws randomSessionId().
  explicit AsyncSceneSender(int32_t sessionId);
  ~AsyncSceneSender() override;

  bool isExporting() const override;
  void wait() override;
  // Waits for the previous pass (passing on its exception), then runs send() on a new worker.
  void startExport() override;
  // One send pass on the calling thread.
  void send();

  // Put into the header of every message of a pass.
  int32_t sessionId;
  // The second string of a pass's begin fence.
  std::string scenePath;
  // The flag of a pass's begin fence.
  bool fenceFlag = false;
  ClientSettings clientSettings;
  // The running or last pass.
  std::future<void> sendTask;
  // The id of the next message a pass sends.
  int32_t nextMessageId = 0;

private:
  // Posts the batch; false at the first refusal.
  [[nodiscard]] bool post(Client& client);
  void stamp(Message& message);

  // The thread running a pass, while one runs.
  std::atomic<std::thread::id> passThread_{};
};

}  // namespace kv
