// Sessions: creation, destruction, stale and default handles, independence, engine defaults.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/session/SessionRegistry.h"

namespace {

// A default-built engine holds no scene model, so code that uses a bare ZelkSync must check
// model() for null. In these tests a model comes only from setModel or from
// SessionRegistry::create.
TEST(ZelkSync, NewEngineHasItsDefaultsAndNoSceneModel) {
  ZelkSync engine;
  EXPECT_FALSE(engine.isExporting());
  EXPECT_FALSE(engine.isConnected());
  EXPECT_EQ(engine.materialVersion(), MAT_V1);
  EXPECT_EQ(engine.model(), nullptr);
  EXPECT_TRUE(engine.modelFilePath().empty());
  EXPECT_TRUE(engine.connection().argument().empty());
  EXPECT_FALSE(engine.relevantMode());
  EXPECT_TRUE(engine.deletedInstances().empty());
  EXPECT_EQ(engine.placeholderValue(), 0);
  EXPECT_TRUE(engine.placeholderText().empty());
}

// create returns a valid handle whose state already holds a model with no instances. find is how a
// handle reaches its SessionState.
TEST(SessionRegistry, CreatedSessionHasAnEmptySceneModel) {
  SessionRegistry registry;
  Session session = registry.create();
  EXPECT_TRUE(session.isValid());
  SessionState* state = registry.find(session);
  ASSERT_NE(state, nullptr);
  ASSERT_NE(state->engine().model(), nullptr);
  EXPECT_EQ(state->engine().model()->header, 11);
  EXPECT_TRUE(state->engine().model()->instances.empty());
  EXPECT_FALSE(state->genMatInstances());
}

// A default Session is invalid, finds nothing, and destroying it does nothing. After destroy,
// isValid stays true for the handle and for every copy of it, so only find can tell a live session
// from a destroyed one. Destroying the copy again leaves liveCount at 0.
TEST(SessionRegistry, DefaultAndDestroyedHandlesFindNothingAndDestroyTwiceIsHarmless) {
  SessionRegistry registry;
  Session none;
  EXPECT_FALSE(none.isValid());
  EXPECT_EQ(registry.find(none), nullptr);
  registry.destroy(none);

  Session session = registry.create();
  Session alias = session;
  registry.destroy(session);
  EXPECT_TRUE(session.isValid());  // the handle still says it was created
  EXPECT_EQ(registry.find(session), nullptr);
  EXPECT_EQ(registry.find(alias), nullptr);
  registry.destroy(alias);
  EXPECT_EQ(registry.liveCount(), 0u);
}

// Each round checks the new handle against every earlier one. The registry must tell handles apart
// even when a new session is stored where a freed one was, so a stale handle finds null rather
// than the newer state.
TEST(SessionRegistry, StaleHandleNeverReachesALaterSession) {
  SessionRegistry registry;
  std::vector<Session> stale;
  // Freed state is often reused for the next session: the stale handles must not follow it.
  for (int round = 0; round < 50; ++round) {
    Session live = registry.create();
    for (const Session& old : stale) ASSERT_EQ(registry.find(old), nullptr);
    ASSERT_NE(registry.find(live), nullptr);
    registry.destroy(live);
    stale.push_back(live);
  }
  Session last = registry.create();
  registry.destroy(stale.back());  // destroying a stale handle leaves the live one alone
  EXPECT_NE(registry.find(last), nullptr);
}

// Records, when it is freed, whether the engine had already let go of the scene model.
class WatchedMaterial : public IZelkMaterial {
public:
  // The engine pointer is kept only so the destructor can read model(). The destructor writes 1 if
  // the model was already detached and 0 if not; the test starts the int at -1 so that "never
  // freed" stays visible.
  WatchedMaterial(const ZelkSync* engine, int* freedWithModelDetached)
      : engine_(engine), freedWithModelDetached_(freedWithModelDetached) {}
  ~WatchedMaterial() override { *freedWithModelDetached_ = engine_->model() == nullptr; }
  std::u16string name() const override { return u"w"; }
  std::u16string xml() const override { return {}; }
  std::shared_ptr<kv::Material> toKvMaterial(const std::u16string&) const override { return {}; }

private:
  const ZelkSync* engine_;
  int* freedWithModelDetached_;
};

// The shared_ptr is built inline, so the model's material table holds the only reference and the
// material dies with the model. Expecting 1 means destroy clears the engine's model pointer first
// and frees the model after. Anything reading engine.model() during that teardown gets null, not a
// half-freed model. The engine pointer must also still be valid at that moment.
TEST(SessionRegistry, DestroyDetachesTheSceneModelBeforeFreeingIt) {
  SessionRegistry registry;
  Session session = registry.create();
  const ZelkSync* engine = &registry.find(session)->engine();
  int freedWithModelDetached = -1;
  registry.find(session)->engine().model()->materials.insert(
      u"w", std::make_shared<WatchedMaterial>(engine, &freedWithModelDetached));
  registry.destroy(session);
  EXPECT_EQ(freedWithModelDetached, 1);
}

// Each session has its own model. A mesh added through a is absent from b, and destroying a leaves
// b findable with a liveCount of 1.
TEST(SessionRegistry, SessionsAreIndependent) {
  SessionRegistry registry;
  Session a = registry.create();
  Session b = registry.create();
  ExportData& modelA = *registry.find(a)->engine().model();
  modelA.addMesh(u"m", std::vector<float>{}, {}, {}, {}, {});
  EXPECT_FALSE(registry.find(b)->engine().model()->hasMesh(u"m"));

  registry.destroy(a);
  EXPECT_NE(registry.find(b), nullptr);
  EXPECT_EQ(registry.liveCount(), 1u);
}

}  // namespace
