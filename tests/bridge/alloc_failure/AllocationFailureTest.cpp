// Scene preparation under allocation failure at every allocation it makes: whatever fails,
// the guard must leave the engine's scene model as it was (and must itself never throw,
// which would end the host process). This replaces the global allocator, so it is an
// executable of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>

#include "tests/bridge/scene/SceneFixtures.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/scene/PreparationGuard.h"
#include "bridge/session/ZelkSync.h"

namespace {

// Allocations on the test's thread until the injected failure; negative means off. Once it
// fires, allocations fail from then on only while `persistent` is set.
thread_local long allocationsLeft = -1;
thread_local bool persistent = false;

bool injectFailure() {
  if (allocationsLeft < 0) return false;
  if (allocationsLeft == 0) {
    if (!persistent) allocationsLeft = -1;
    return true;
  }
  --allocationsLeft;
  return false;
}

}  // namespace

void* operator new(std::size_t size) {
  if (injectFailure()) throw std::bad_alloc();
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace scene_fixtures;

// The two ways a send prepares: the engine's own model, or a merged copy of it.
void prepareOwnModel(ZelkSync& engine) {
  PreparationGuard guard(engine.preparation(), *engine.model());
  engine.preparation().fixTransforms(*engine.model());
  engine.preparation().addGeneratedInstances(*engine.model());
}

void prepareMergedCopy(ZelkSync& engine) {
  ExportData copy(*engine.model());
  PreparationGuard guard(engine.preparation(), copy);
  mergeByMaterial(copy);
  engine.preparation().fixTransforms(copy);
  engine.preparation().addGeneratedInstances(copy);
}

struct SweepCase {
  const char* name;
  void (*prepare)(ZelkSync&);
  bool persistent;
};

const SweepCase kSweeps[] = {
    {"own_model_one_failure", &prepareOwnModel, false},
    {"own_model_out_of_memory", &prepareOwnModel, true},
    {"merged_copy_one_failure", &prepareMergedCopy, false},
    {"merged_copy_out_of_memory", &prepareMergedCopy, true},
};

class AllocationFailure : public ::testing::TestWithParam<SweepCase> {};

TEST_P(AllocationFailure, EveryFailurePointLeavesTheModelAsItWas) {
  const SweepCase& sweep = GetParam();
  long failures = 0;
  for (long failAt = 0;; ++failAt) {
    SCOPED_TRACE(failAt);
    ZelkSync engine;
    engine.setModel(std::make_unique<ExportData>());
    buildPreparedScene(*engine.model());
    const ModelSnapshot before(*engine.model());

    bool failed = false;
    allocationsLeft = failAt;
    persistent = sweep.persistent;
    try {
      sweep.prepare(engine);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    allocationsLeft = -1;
    persistent = false;

    EXPECT_EQ(ModelSnapshot(*engine.model()), before);
    EXPECT_TRUE(engine.preparation().transformBackups().empty());
    EXPECT_TRUE(engine.preparation().generatedInstances().empty());
    if (::testing::Test::HasFailure() || !failed) break;
    ++failures;
  }
  // The sweep reached the end: the preparation succeeded once no failure was injected.
  EXPECT_GT(failures, 10);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, AllocationFailure, ::testing::ValuesIn(kSweeps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
