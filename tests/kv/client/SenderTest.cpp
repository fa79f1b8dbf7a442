// The asynchronous sender against the server stand-in: the messages of a pass in their order,
// the numbering of messages and entities, the callbacks, refusals, exceptions, and a scene of
// every object class arriving as it was queued.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kv/asset/FileAsset.h"
#include "kv/client/AsyncSceneSender.h"
#include "kv/scene/SetMessage.h"
#include "tests/fixtures/SyncStandin.h"
#include "tests/kv/scene/SceneFixtures.h"

namespace {

using zelk::syncstandin::Fault;
using zelk::syncstandin::FaultRule;
using zelk::syncstandin::Request;
using zelk::syncstandin::Script;
using zelk::syncstandin::SyncStandin;

// Builds a Transform with the given path and order; order decides where an entity lands in its set
// message, as FullBatchInItsOrder shows entities queued with orders 3, 1, 2 arriving as
// /e1,/e2,/e3.
std::shared_ptr<kv::Transform> entity(const std::string& path, int32_t order = 0) {
  auto e = kv::Transform::create();
  e->path = path;
  e->order = order;
  return e;
}

std::shared_ptr<kv::Asset> asset(const std::string& name) {
  auto a = kv::FileAsset::create();
  a->name = name;
  return a;
}

// Decodes a request body as a SetMessage, so it only makes sense for requests whose target is
// "set".
kv::SetMessage setOf(const Request& r) {
  std::istringstream in(std::string(r.body.begin(), r.body.end()));
  kv::SetMessage message;
  message.deserialize(in);
  return message;
}

// A request as a short line: "fence 1", "set A:a,b E:/x M:/m P:p I:/i", "delete 1/0/2".
std::string describe(const Request& r) {
  // A fence shows its type, or -1 when the request carried no fence record.
  if (r.target == "fence") return "fence " + std::to_string(r.fence ? r.fence->type : -1);
  // A delete shows the sizes of its three ref lists; one ref in A, none in B and two in C read
  // "delete 1/0/2".
  if (r.target == "delete") {
    std::istringstream in(std::string(r.body.begin(), r.body.end()));
    kv::DeleteMessage message;
    message.deserialize(in);
    return "delete " + std::to_string(message.refsA.size()) + "/" +
           std::to_string(message.refsB.size()) + "/" + std::to_string(message.refsC.size());
  }
  // Any other target is shown by its name alone.
  if (r.target != "set") return r.target;
  const kv::SetMessage message = setOf(r);
  const kv::Scene& s = *message.scene;
  std::string out = "set";
  // Empty lists add nothing, so a scene holding only one asset reads "set A:a" and the line stays
  // free of empty tags.
  const auto list = [&](const char* tag, const auto& items, auto name) {
    if (items.empty()) return;
    out += std::string(" ") + tag + ":";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + name(*items[i]);
  };
  list("A", s.assets, [](const kv::Asset& a) { return a.name; });
  list("E", s.entities, [](const kv::Transform& e) { return e.path; });
  list("M", s.instanceMeshes, [](const kv::Transform& e) { return e.path; });
  list("P", s.propertyInfos, [](const kv::PropertyInfo& p) { return p.stringA; });
  list("I", s.instanceInfos, [](const kv::InstanceInfo& i) { return i.path; });
  return out;
}

std::vector<std::string> described(const std::vector<Request>& requests) {
  std::vector<std::string> lines;
  for (const Request& r : requests) lines.push_back(describe(r));
  return lines;
}

// A sender aimed at the stand-in that writes each callback's name into `calls`.
struct SenderFixture : testing::Test {
  // Session id 9 is checked on every request of FullBatchInItsOrder; the 5000 ms time-out keeps
  // slow runs from failing a pass.
  SenderFixture() : sender(9) {
    sender.clientSettings.port = standin.port();
    sender.clientSettings.timeoutMs = 5000;
    sender.clientSettings.dccToolName = "Tool";
    sender.scenePath = "/scene/a.zelk";
    // Each callback appends its name, so tests compare the exact sequence in which the sender
    // called them.
    const auto log = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
    sender.onPrepare = log("prepare");
    sender.onBeginSend = log("begin");
    sender.onSuccess = log("success");
    sender.onFailure = log("failure");
    sender.onComplete = log("complete");
  }

  // Fills every queue the sender has; entity and mesh orders are queued out of sequence so the
  // expected lines prove they are sorted by order before sending.
  void fillEveryQueue() {
    sender.settings = {1, 2.5f};
    sender.assets = {asset("a")};
    sender.separateAssets = {asset("s1"), asset("s2")};
    sender.assetsWithEntities = {asset("w")};
    sender.entities = {entity("/e3", 3), entity("/e1", 1), entity("/e2", 2)};
    sender.earlyEntities = {entity("/early")};
    sender.lateAssets = {asset("late")};
    auto info = kv::InstanceInfo::create();
    info->path = "/i";
    sender.instanceInfos = {info};
    auto property = kv::PropertyInfo::create();
    property->stringA = "p";
    sender.propertyInfos = {property};
    sender.instanceMeshes = {entity("/m2", 2), entity("/m1", 1)};
    sender.deleteRefsA = {{"/gone", 4}};
    sender.deleteRefsC = {{"/c", 1}, {"/d", 2}};
  }

  // wait blocks until the pass ends and rethrows what the pass threw, as ExceptionsReachWait
  // shows.
  void pass() {
    sender.startExport();
    sender.wait();
  }

  SyncStandin standin;
  kv::AsyncSceneSender sender;
  std::vector<std::string> calls;
};

TEST_F(SenderFixture, FullBatchInItsOrder) {
  fillEveryQueue();
  pass();
  const auto requests = standin.requests();
  EXPECT_EQ(
      described(requests),
      (std::vector<std::string>{"fence 1", "set A:a", "set A:s1", "set A:s2", "set P:p",
                                "set E:/early", "set A:w E:/e1,/e2,/e3", "set M:/m1", "set M:/m2",
                                "set I:/i", "set A:late", "delete 1/0/2", "fence 2"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "begin", "success", "complete"}));

  // Only the opening fence names the tool and scene, and its flag is 0 because fenceFlag was never
  // set; the closing fence leaves both strings empty.
  ASSERT_TRUE(requests.front().fence.has_value());
  EXPECT_EQ(requests.front().fence->dccToolName, "Tool");
  EXPECT_EQ(requests.front().fence->scenePath, "/scene/a.zelk");
  EXPECT_EQ(requests.front().fence->flag, 0);
  EXPECT_EQ(requests.back().fence->dccToolName, "");
  EXPECT_EQ(requests.back().fence->scenePath, "");
  // Message ids count from 0 over every request of the pass, fences included, and timestamps never
  // go backwards.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(requests[i].message.has_value());
    EXPECT_EQ(requests[i].message->sessionId, 9);
    EXPECT_EQ(requests[i].message->messageId, int32_t(i));
    if (i > 0) {
      EXPECT_GE(requests[i].message->timestamp, requests[i - 1].message->timestamp);
    }
    if (requests[i].target == "set") {
      const auto message = setOf(requests[i]);
      EXPECT_EQ(message.scene->settings.handedness, 1);
      EXPECT_EQ(message.scene->settings.scaleFactor, 2.5f);
    }
  }

  // Emptied, except the two queues that every pass sends again.
  EXPECT_TRUE(
      sender.assets.empty() && sender.separateAssets.empty() && sender.assetsWithEntities.empty() &&
      sender.entities.empty() && sender.earlyEntities.empty() && sender.lateAssets.empty() &&
      sender.instanceInfos.empty() && sender.deleteRefsA.empty() && sender.deleteRefsC.empty());
  // Property infos and instance meshes stay queued after a pass, which is why the next pass sends
  // them again.
  EXPECT_EQ(sender.propertyInfos.size(), 1u);
  EXPECT_EQ(sender.instanceMeshes.size(), 2u);

  // A pass without new data: the kept queues again, the message ids going on.
  standin.clearRequests();
  calls.clear();
  // Setting fenceFlag turns the opening fence's flag into 1.
  sender.fenceFlag = true;
  pass();
  const auto again = standin.requests();
  EXPECT_EQ(described(again),
            (std::vector<std::string>{"fence 1", "set P:p", "set M:/m1", "set M:/m2", "fence 2"}));
  EXPECT_EQ(again.front().fence->flag, 1);
  // Ids go on from the first pass: it sent 13 requests, numbered 0 to 12, so this pass starts at
  // 13.
  EXPECT_EQ(again.front().message->messageId, int32_t(requests.size()));
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "begin", "success", "complete"}));
}

TEST_F(SenderFixture, RefusalEndsThePass) {
  fillEveryQueue();
  Script script;
  script.faults = {FaultRule{"*", 3, Fault::Status, 500}};
  standin.setScript(script);
  pass();
  EXPECT_EQ(described(standin.requests()),
            (std::vector<std::string>{"fence 1", "set A:a", "set A:s1"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "begin", "failure", "complete"}));
  // Queues are emptied even though the pass failed, so the refused data is not sent again.
  EXPECT_TRUE(sender.assets.empty() && sender.entities.empty() && sender.deleteRefsA.empty());

  // The server back to normal: the next pass goes through, numbering on.
  standin.setScript({});
  standin.clearRequests();
  calls.clear();
  sender.entities = {entity("/next")};
  pass();
  const auto requests = standin.requests();
  EXPECT_EQ(described(requests), (std::vector<std::string>{"fence 1", "set P:p", "set E:/next",
                                                           "set M:/m1", "set M:/m2", "fence 2"}));
  // The three recorded requests carried ids 0 to 2, and numbering goes on from there.
  EXPECT_EQ(requests.front().message->messageId, 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "begin", "success", "complete"}));
}

// No server listens on this port, so the connection fails and the pass reports failure; the queued
// entity is still cleared.
TEST_F(SenderFixture, NoServerIsARefusal) {
  sender.clientSettings.port = zelk::syncstandin::unusedPort();
  sender.entities = {entity("/e")};
  pass();
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "begin", "failure", "complete"}));
  EXPECT_TRUE(sender.entities.empty());
}

// A server that drips its answer to a set message: the pass ends within the time-out of that
// one request, as a refusal.
TEST_F(SenderFixture, ADrippingAnswerEndsThePassWithinItsTimeOut) {
  sender.clientSettings.timeoutMs = 500;
  sender.entities = {entity("/e")};
  // Rule index 0 on target "set" hits the first set message, which is still recorded before the
  // pass gives up.
  standin.setScript(Script{.faults = {FaultRule{"set", 0, Fault::Drip, 50}}});
  const auto start = std::chrono::steady_clock::now();
  pass();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500 + 1000));
  EXPECT_EQ(described(standin.requests()), (std::vector<std::string>{"fence 1", "set E:/e"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "begin", "failure", "complete"}));
}

// Property infos are resent every pass, so queued alone they do not start a send: only prepare
// runs, and nothing is cleared.
TEST_F(SenderFixture, PropertyInfosAloneSendNothing) {
  sender.propertyInfos = {kv::PropertyInfo::create()};
  pass();
  EXPECT_TRUE(standin.requests().empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare"}));
  EXPECT_EQ(sender.propertyInfos.size(), 1u);
}

// Entities with the same path share an id, and each new path takes the next counter value: /P gets
// 1, /Q gets 2, and the second /P reuses 1.
TEST_F(SenderFixture, EntitiesNumberedByPathAcrossPasses) {
  auto p1 = entity("/P"), q = entity("/Q"), p2 = entity("/P");
  auto stripped = entity("");
  stripped->id = 42;
  sender.entities = {p1, q, p2, stripped};
  pass();
  EXPECT_EQ(p1->id, 1);
  EXPECT_EQ(q->id, 2);
  EXPECT_EQ(p2->id, 1);
  // An empty path leaves the id alone instead of numbering it.
  EXPECT_EQ(stripped->id, 42);  // no path: keeps the id it has

  auto r = entity("/R"), q2 = entity("/Q");
  sender.earlyEntities = {r};
  sender.instanceMeshes = {q2};
  pass();
  // The path table lasts across passes and queues: /R is new and gets 3, a mesh at /Q reuses 2,
  // and idCounter holds the last id given.
  EXPECT_EQ(r->id, 3);
  EXPECT_EQ(q2->id, 2);
  EXPECT_EQ(sender.idCounter, 3);
}

TEST_F(SenderFixture, ExceptionsReachWait) {
  sender.entities = {entity("/e")};
  sender.onBeginSend = [] { throw std::runtime_error("callback failed"); };
  sender.startExport();
  EXPECT_THROW(sender.wait(), std::runtime_error);
  // After wait has rethrown, the task is gone, so a later wait or start does not meet the same
  // exception again.
  EXPECT_FALSE(sender.sendTask.valid());
  // Ended where it was thrown: nothing sent, nothing cleared.
  EXPECT_TRUE(standin.requests().empty());
  EXPECT_EQ(sender.entities.size(), 1u);

  // Also the next start passes it on, and the one after that runs.
  sender.onBeginSend = nullptr;
  // Here the loop polls isExporting instead of calling wait, so the exception stays stored; the
  // next startExport is the call that throws it.
  sender.onPrepare = [] { throw std::runtime_error("again"); };
  sender.startExport();
  while (sender.isExporting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  sender.onPrepare = nullptr;
  EXPECT_THROW(sender.startExport(), std::runtime_error);
  // This start runs normally and sends the entity kept from the failed passes.
  sender.startExport();
  sender.wait();
  EXPECT_EQ(described(standin.requests()),
            (std::vector<std::string>{"fence 1", "set E:/e", "fence 2"}));
}

// A callback waiting for its own pass would wait for ever: it is refused.
TEST_F(SenderFixture, CallbackCannotWaitForItsOwnPass) {
  sender.entities = {entity("/e")};
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    // Calling wait or startExport from inside onComplete would wait on the pass that is running
    // the callback; both throw logic_error, and that exception reaches the outer wait.
    sender.onComplete = [this, which] { which == 0 ? sender.wait() : sender.startExport(); };
    sender.startExport();
    EXPECT_THROW(sender.wait(), std::logic_error);
  }
}

TEST_F(SenderFixture, IsExportingWhileAPassRuns) {
  EXPECT_FALSE(sender.isExporting());
  std::mutex mutex;
  std::condition_variable changed;
  bool inPass = false, release = false;
  sender.entities = {entity("/e")};
  // The callback holds the pass open until the test releases it, so isExporting can be checked
  // while the pass is surely running.
  sender.onBeginSend = [&] {
    std::unique_lock lock(mutex);
    inPass = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  };
  sender.startExport();
  {
    std::unique_lock lock(mutex);
    // Waiting for inPass under the mutex ensures the pass has reached onBeginSend before
    // isExporting is checked.
    changed.wait(lock, [&] { return inPass; });
  }
  EXPECT_TRUE(sender.isExporting());
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  sender.wait();
  EXPECT_FALSE(sender.isExporting());
}

TEST(AsyncSceneSender, SessionIds) {
  // A given session id is kept as is; -1 makes the sender choose one, checked over 100 senders to
  // lie between 0 and 0x70000000.
  EXPECT_EQ(kv::AsyncSceneSender(5).sessionId, 5);
  for (int i = 0; i < 100; ++i) {
    const int32_t id = kv::AsyncSceneSender(-1).sessionId;
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 0x70000000);
  }
}

// Every asset and entity class, instance infos, a property info and an instance mesh go
// through a pass and read back from the server's records as they were queued (after the pass
// gave the entities their flags and ids).
TEST_F(SenderFixture, EveryObjectClassArrivesAsQueued) {
  const auto scene = kvtest::everyKindScene(11, 2000);
  sender.settings = scene->settings;
  sender.assets = scene->assets;
  sender.entities = scene->entities;
  // Each entity gets its own path, "/object0", "/object1" and so on, so none share an id and each
  // is numbered in queue order.
  for (auto& e : sender.entities) e->path = "/object" + std::to_string(&e - &sender.entities[0]);
  sender.instanceInfos = scene->instanceInfos;
  sender.propertyInfos = scene->propertyInfos;
  sender.instanceMeshes = scene->instanceMeshes;
  // The pass empties sender.entities, so the pointers are copied first in order to check their
  // flags and ids afterwards.
  const auto entities = sender.entities;
  pass();
  ASSERT_EQ(calls.back(), "complete");
  // calls[2] is where success or failure lands after prepare and begin.
  ASSERT_EQ(calls[2], "success");

  // What the sent scenes held, gathered list by list.
  auto received = kv::Scene::create();
  received->settings = scene->settings;
  // Objects are spread over several set messages; appending their lists in request order rebuilds
  // one scene that can be compared with what was queued.
  for (const Request& r : standin.requests()) {
    if (r.target != "set") continue;
    const kv::SetMessage message = setOf(r);
    const kv::Scene& s = *message.scene;
    EXPECT_EQ(s.settings.handedness, scene->settings.handedness);
    EXPECT_EQ(s.settings.scaleFactor, scene->settings.scaleFactor);
    const auto append = [](auto& to, const auto& from) {
      to.insert(to.end(), from.begin(), from.end());
    };
    append(received->assets, s.assets);
    append(received->entities, s.entities);
    append(received->instanceInfos, s.instanceInfos);
    append(received->propertyInfos, s.propertyInfos);
    append(received->instanceMeshes, s.instanceMeshes);
  }
  auto queued = kv::Scene::create();
  queued->settings = scene->settings;
  queued->assets = scene->assets;
  queued->entities = entities;
  queued->instanceInfos = scene->instanceInfos;
  queued->propertyInfos = scene->propertyInfos;
  queued->instanceMeshes = scene->instanceMeshes;
  kvtest::expectSameScene(*queued, *received, "sent scene");
  // With distinct paths and a fresh counter, entity i gets id i + 1.
  for (std::size_t i = 0; i < entities.size(); ++i) EXPECT_EQ(entities[i]->id, int32_t(i + 1));
}

}  // namespace
