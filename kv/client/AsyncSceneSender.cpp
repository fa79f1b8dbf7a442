/*
 * Runs a scene exporter's send pass on a worker thread through std::async and posts the batch as
 * fence, set and delete messages over one Client. startExport waits on the previous future first,
 * so passes it starts never overlap and their exceptions surface. A pass records its thread id so
 * that wait() can refuse a callback waiting on its own pass. stamp gives each message the session
 * id and a rising message id.
 */
#include "kv/client/AsyncSceneSender.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>

#include "kv/scene/SetMessage.h"
#include "kv/wire/ControlMessages.h"

namespace kv {
namespace {

// Marks the calling thread as the one running a pass, for as long as the pass runs.
class PassThread {
public:
  // Stores this thread's id. The destructor resets it even when the pass throws, so a later wait()
  // from this thread is allowed.
  explicit PassThread(std::atomic<std::thread::id>& slot) : slot_(slot) {
    slot_ = std::this_thread::get_id();
  }
  ~PassThread() { slot_ = std::thread::id(); }
  PassThread(const PassThread&) = delete;
  PassThread& operator=(const PassThread&) = delete;

private:
  std::atomic<std::thread::id>& slot_;
};

// Callbacks are optional; an empty std::function is skipped instead of throwing
// std::bad_function_call.
void call(const std::function<void()>& callback) {
  if (callback) callback();
}

using EntityList = std::vector<std::shared_ptr<Transform>>;

}  // namespace

int32_t randomSessionId() {
  std::random_device device;
  std::mt19937 engine(device());
  // Both bounds are inclusive, and -1 can never be drawn, which keeps it free as the constructor's
  // request for a random id.
  return std::uniform_int_distribution<int32_t>(0, 0x70000000)(engine);
}

AsyncSceneSender::AsyncSceneSender(int32_t id) : sessionId(id == -1 ? randomSessionId() : id) {}

AsyncSceneSender::~AsyncSceneSender() {
  // A task that was never started, or was already waited on, has no shared state, and get() on it
  // would throw.
  if (!sendTask.valid()) return;
  try {
    sendTask.get();
  } catch (...) {
    // A pass's failure is its callers' to see through wait(); nobody is left to see it.
  }
}

bool AsyncSceneSender::isExporting() const {
  return sendTask.valid() &&
         sendTask.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

void AsyncSceneSender::wait() {
  if (passThread_.load() == std::this_thread::get_id())
    throw std::logic_error("AsyncSceneSender: a send pass cannot wait for itself");
  if (!sendTask.valid()) return;
  // Moving the future out first leaves sendTask invalid even if get() rethrows, so the exception
  // is reported only once.
  std::future<void> task = std::move(sendTask);
  task.get();
}

void AsyncSceneSender::startExport() {
  wait();
  // The lambda captures this, so the sender must outlive the pass; the destructor waits for it.
  sendTask = std::async(std::launch::async, [this] { send(); });
}

void AsyncSceneSender::stamp(Message& message) { message.stamp(sessionId, nextMessageId++); }

bool AsyncSceneSender::post(Client& client) {
  const auto sent = [&](auto& message) {
    stamp(message);
    return client.send(message);
  };
  // A set message whose scene gets the settings and what `fill` puts into its lists.
  const auto sentSet = [&](auto&& fill) {
    SetMessage message;
    message.scene->settings = settings;
    fill(*message.scene);
    return sent(message);
  };

  FenceMessage begin;
  begin.type = FenceMessage::kBegin;
  begin.dccToolName = clientSettings.dccToolName;
  begin.scenePath = scenePath;
  begin.flag = fenceFlag ? 1 : 0;
  if (!sent(begin)) return false;
  // Each queue is skipped when empty. A batch holding only entities sends a begin fence, one set
  // message and an end fence.
  if (!assets.empty() && !sentSet([&](Scene& s) { s.assets = assets; })) return false;
  for (const auto& asset : separateAssets) {
    if (!sentSet([&](Scene& s) { s.assets = {asset}; })) return false;
  }
  if (!propertyInfos.empty() && !sentSet([&](Scene& s) { s.propertyInfos = propertyInfos; }))
    return false;
  if (!earlyEntities.empty() && !sentSet([&](Scene& s) { s.entities = earlyEntities; }))
    return false;
  if ((!assetsWithEntities.empty() || !entities.empty()) && !sentSet([&](Scene& s) {
        s.assets = assetsWithEntities;
        s.entities = entities;
      }))
    return false;
  for (const auto& mesh : instanceMeshes) {
    if (!sentSet([&](Scene& s) { s.instanceMeshes = {mesh}; })) return false;
  }
  if (!instanceInfos.empty() && !sentSet([&](Scene& s) { s.instanceInfos = instanceInfos; }))
    return false;
  if (!lateAssets.empty() && !sentSet([&](Scene& s) { s.assets = lateAssets; })) return false;
  if (!deleteRefsA.empty() || !deleteRefsB.empty() || !deleteRefsC.empty()) {
    DeleteMessage deletes;
    deletes.refsA = deleteRefsA;
    deletes.refsB = deleteRefsB;
    deletes.refsC = deleteRefsC;
    if (!sent(deletes)) return false;
  }
  FenceMessage end;
  end.type = FenceMessage::kEnd;
  return sent(end);
}

void AsyncSceneSender::send() {
  PassThread passThread(passThread_);
  call(onPrepare);
  // propertyInfos is not part of this check. A batch holding only property infos therefore sends
  // nothing and is not cleared.
  if (assets.empty() && separateAssets.empty() && assetsWithEntities.empty() && entities.empty() &&
      earlyEntities.empty() && lateAssets.empty() && instanceInfos.empty() &&
      instanceMeshes.empty() && deleteRefsA.empty() && deleteRefsB.empty() && deleteRefsC.empty())
    return;
  call(onBeginSend);
  EntityList* const lists[] = {&entities, &earlyEntities, &instanceMeshes};
  for (EntityList* list : lists) {
    for (const auto& entity : *list) entity->setupDataFlags();
  }
  for (EntityList* list : lists) assignId(*list);
  for (EntityList* list : lists) {
    // Stable, so a batch goes out the same way every time.
    std::stable_sort(list->begin(), list->end(),
                     [](const auto& a, const auto& b) { return a->order < b->order; });
  }
  Client client(clientSettings);
  // post() stops at the first refusal, so onFailure follows whichever message failed, and the
  // messages after it are never sent.
  call(post(client) ? onSuccess : onFailure);
  call(onComplete);
  // Reached only after the callbacks return; an exception earlier leaves the queues filled.
  clear();
}

}  // namespace kv
