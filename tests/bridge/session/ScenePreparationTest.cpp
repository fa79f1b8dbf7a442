// The engine's own steps of a send's preparation: the instances of deleted nodes leave the
// scene model at the next apply, and the mesh adapter's unchecked mesh updates.
#include <gtest/gtest.h>

#include <memory>

#include "bridge/session/ZelkSync.h"
#include "tests/bridge/scene/SceneFixtures.h"

namespace {

using namespace scene_fixtures;

class ScenePreparation : public ::testing::Test {
protected:
  ScenePreparation() { engine.setModel(std::make_unique<ExportData>()); }
  ExportData& model() { return *engine.model(); }
  ZelkSync engine;
};

TEST_F(ScenePreparation, DeletedInstancesLeaveAtTheNextApply) {
  addMaterial(model(), u"M");
  addTriangles(model(), u"A", 3);
  Instance* first = model().addInstance(u"A", u"M", kIdentityTransform, u"/1");
  Instance* second = model().addInstance(u"A", u"M", kIdentityTransform, u"/2");
  Instance* third = model().addInstance(u"A", u"M", kIdentityTransform, u"/3");
  engine.markDeleted(second);

  engine.applyDeletedInstances();

  ASSERT_EQ(model().instances.size(), 2u);
  EXPECT_EQ(model().instances[0].get(), first);
  EXPECT_EQ(model().instances[1].get(), third);
  EXPECT_TRUE(engine.deletedInstances().empty());

  ZelkSync bare;  // no scene model yet: nothing to remove from, the marks still go
  bare.markDeleted(first);
  bare.applyDeletedInstances();
  EXPECT_TRUE(bare.deletedInstances().empty());
}

TEST_F(ScenePreparation, UpdateMeshReplacesArraysUncheckedAndIgnoresUnknownNames) {
  Mesh* a = addTriangles(model(), u"A", 3);
  engine.updateMesh(u"A", {1, 2}, {3}, {}, {9}, {0, 0, 0, 0});
  EXPECT_EQ(a->positions, (std::vector<float>{1, 2}));
  EXPECT_EQ(a->normals, (std::vector<float>{3}));
  EXPECT_TRUE(a->uvs.empty());
  EXPECT_EQ(a->extra, (std::vector<uint8_t>{9}));
  EXPECT_EQ(a->indices, (std::vector<int32_t>{0, 0, 0, 0}));

  const ModelSnapshot before(model());
  engine.updateMesh(u"missing", {1, 2, 3}, {}, {0, 0}, {}, {});
  EXPECT_EQ(ModelSnapshot(model()), before);
  ZelkSync bare;
  bare.updateMesh(u"A", {}, {}, {}, {}, {});  // no scene model: nothing happens
}

}  // namespace
