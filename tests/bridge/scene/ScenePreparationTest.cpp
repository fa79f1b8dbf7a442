// The preparation of a scene model for a send: transform bakes and their restore, the carrier
// mesh and instances, and the guard that undoes a preparation on every exit path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "tests/bridge/scene/SceneFixtures.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/scene/PreparationGuard.h"
#include "bridge/scene/ZelkModelUtils.h"
#include "bridge/scene/ScenePreparation.h"

namespace {

using namespace scene_fixtures;

// Google Test builds a new fixture for each test, so each test starts with an empty model and a
// preparation with no transform backups and no generated instances.
class ScenePreparation : public ::testing::Test {
protected:
  ExportData& model() { return model_; }
  ExportData model_;
  ::ScenePreparation preparation;
};

TEST_F(ScenePreparation, BakesOnlyDegenerateTransformsAndRestoresThem) {
  StubMaterial* material = addMaterial(model(), u"M");
  Mesh* a = addTriangles(model(), u"A", 3, 1.0f);
  Mesh* b = addTriangles(model(), u"B", 3);
  // Of these four matrices the test expects only the scale-200 rotation and the identity with a
  // 0.5 shear term to be baked; the scale-2 rotation and the plain identity keep their meshes.
  Instance* kept = model().addInstance(u"A", u"M", rotationZ90(2), u"/kept");
  Instance* baked = model().addInstance(u"A", u"M", rotationZ90(200), u"/baked");
  Instance* plain = model().addInstance(u"B", u"M", kIdentityTransform, u"/plain");
  Instance* sheared = model().addInstance(u"B", u"M", translation(0, 0, 0), u"/sheared");
  sheared->transform[4] = 0.5f;
  const ModelSnapshot before(model());

  // Each bake gives its instance a new mesh named "@zelkfix@", then a per-call counter, then the
  // source mesh name, and records one backup; the counter follows instance-list order, so baked
  // gets 0 and sheared gets 1.
  preparation.fixTransforms(model());

  EXPECT_EQ(kept->mesh, a);
  EXPECT_EQ(plain->mesh, b);
  ASSERT_EQ(preparation.transformBackups().size(), 2u);
  // The counter numbers this call's bakes from 0.
  EXPECT_EQ(baked->mesh->name, u"@zelkfix@0A");
  EXPECT_EQ(sheared->mesh->name, u"@zelkfix@1B");
  // After a bake the instance's own matrix is identity, because its matrix is already applied to
  // the copy's positions and normals; uvs, indices and material carry over unchanged.
  EXPECT_TRUE(sameBits(baked->transform, kIdentityTransform));
  EXPECT_EQ(baked->mesh->positions,
            ZelkModelUtils::calcWorldVertex(a->positions, rotationZ90(200)));
  EXPECT_EQ(baked->mesh->normals, ZelkModelUtils::calcWorldNormal(a->normals, rotationZ90(200)));
  EXPECT_EQ(baked->mesh->uvs, a->uvs);
  EXPECT_EQ(baked->mesh->indices, a->indices);
  EXPECT_EQ(baked->material, material);

  // Restoring consumes every backup, so a second restore would have nothing left to undo.
  preparation.restoreTransforms();

  EXPECT_TRUE(preparation.transformBackups().empty());
  // Instances as they were; the baked copies stay in the table until pruned.
  const ModelSnapshot after(model());
  // Only the instances are compared here, because the mesh table still holds the two bake copies.
  EXPECT_EQ(after.instances, before.instances);
  EXPECT_EQ(meshNames(model()),
            (std::vector<std::u16string>{u"A", u"B", u"@zelkfix@0A", u"@zelkfix@1B"}));
}

// Both bakes are refused, one because its target name is taken and one because four normal floats
// fit no vertex count; a refusal must add no mesh and record no backup.
TEST_F(ScenePreparation, FailedBakeKeepsTheInstanceOnItsOwnMesh) {
  addMaterial(model(), u"M");
  addTriangles(model(), u"A", 3);
  addTriangles(model(), u"@zelkfix@0A", 3);  // the bake's name is taken
  addTriangles(model(), u"C", 3);
  // An unchecked update left C's normals fitting no vertex count: its copy fails the checks.
  model().mesh(u"C")->normals = {0, 0, 1, 0};
  model().addInstance(u"A", u"M", scaling(1000), u"");
  model().addInstance(u"C", u"M", scaling(1000), u"");
  const ModelSnapshot before(model());

  preparation.fixTransforms(model());

  // The snapshot covers the mesh table, so even a half-built copy left in it would fail this
  // check.
  EXPECT_EQ(ModelSnapshot(model()), before);
  EXPECT_TRUE(preparation.transformBackups().empty());
}

// A NaN entry spreads into the baked positions. An all-zero matrix sends every vertex to the
// origin and, because its cofactors are zero, zeroes every normal. An empty mesh bakes to an empty
// copy; the final restore must cope with all three.
TEST_F(ScenePreparation, BakesNaNAndCollapsedMatricesWithoutFault) {
  addMaterial(model(), u"M");
  addTriangles(model(), u"A", 3);
  ASSERT_NE(model().addMesh(u"empty", std::vector<float>{}, {}, {}, {}, {}), nullptr);
  Transform poisoned = kIdentityTransform;
  poisoned[0] = std::numeric_limits<float>::quiet_NaN();
  Instance* nan = model().addInstance(u"A", u"M", poisoned, u"");
  Instance* zero = model().addInstance(u"A", u"M", Transform{}, u"");
  Instance* empty = model().addInstance(u"empty", u"M", Transform{}, u"");

  preparation.fixTransforms(model());

  EXPECT_TRUE(std::isnan(nan->mesh->positions[0]));
  EXPECT_EQ(zero->mesh->positions, std::vector<float>(9, 0.0f));
  EXPECT_EQ(zero->mesh->normals, std::vector<float>(9, 0.0f));
  EXPECT_TRUE(empty->mesh->positions.empty());
  preparation.restoreTransforms();
}

// x is the coordinate of the only vertex; expectedX1 is where the carrier's leg along x must end.
struct CarrierCase {
  float x;
  float expectedX1;
};

class CarrierPosition : public ::testing::TestWithParam<CarrierCase> {};

TEST_P(CarrierPosition, LegEndsAreAtLeastTwoThousandthsAway) {
  ExportData model;
  addMaterial(model, u"M");
  const float x = GetParam().x;
  // One vertex at (x, x, 5) with no normals, no indices and uvs (0, 0); the carrier is built at
  // this first vertex of the first instance's mesh.
  ASSERT_NE(model.addMesh(u"A", std::vector<float>{x, x, 5}, {}, {0, 0}, {}, {}), nullptr);
  model.addInstance(u"A", u"M", kIdentityTransform, u"");

  const Mesh* carrier = ::ScenePreparation::carrierMesh(model);

  ASSERT_NE(carrier, nullptr);
  const float x1 = GetParam().expectedX1;
  // The legs run along +x and +y from the vertex, both ending at x1. For 1e5, 1e6 and 1e7 the
  // expected x1 is the next float above x (spacings 0.0078125, 0.0625 and 1), since a smaller step
  // would round back to x.
  EXPECT_EQ(carrier->positions, (std::vector<float>{x, x, 5, x1, x, 5, x, x1, 5}));
  EXPECT_EQ(carrier->normals, (std::vector<float>{1, 0, 0, 1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(carrier->uvs, (std::vector<float>{1, 0, 1, 0, 1, 0}));
  EXPECT_TRUE(carrier->extra.empty());
  EXPECT_EQ(carrier->indices, (std::vector<int32_t>{0, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Positions, CarrierPosition,
                         ::testing::Values(CarrierCase{0.0f, 0.00512052f},
                                           CarrierCase{100000.0f, 100000.0078125f},
                                           CarrierCase{1000000.0f, 1000000.0625f},
                                           CarrierCase{10000000.0f, 10000001.0f}));

// For NaN, infinity and a value near the top of the float range, carrierMesh must still return a
// carrier rather than keep growing the leg forever.
TEST_F(ScenePreparation, CarrierLoopEndsForExtremeCoordinates) {
  for (float x :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e38f}) {
    ExportData model;
    addMaterial(model, u"M");
    model.addMesh(u"A", std::vector<float>{x, 0, 0}, {}, {0, 0}, {}, {});
    model.addInstance(u"A", u"M", kIdentityTransform, u"");
    ASSERT_NE(::ScenePreparation::carrierMesh(model), nullptr) << x;
  }
}

// The unused material gets a carrier instance too: there is one per material-table entry, in table
// order. Each is appended after the existing instances and uses the first instance's matrix, here
// (7, 8, 9).
TEST_F(ScenePreparation, CarrierInstancesForEveryMaterialAndTheirRemoval) {
  addMaterial(model(), u"M1");
  addMaterial(model(), u"M2");
  addMaterial(model(), u"unused");
  // An empty first mesh: the carrier must sit at the origin instead of reading a vertex.
  ASSERT_NE(model().addMesh(u"empty", std::vector<float>{}, {}, {}, {}, {}), nullptr);
  addTriangles(model(), u"A", 3, 50.0f);
  model().addInstance(u"empty", u"M1", translation(7, 8, 9), u"/first");
  model().addInstance(u"A", u"M2", kIdentityTransform, u"/second");
  const ModelSnapshot before(model());

  preparation.addGeneratedInstances(model());

  const Mesh* carrier = model().mesh(kCarrierMeshName);
  ASSERT_NE(carrier, nullptr);
  EXPECT_EQ(carrier->positions[0], 0.0f);
  // Two original instances plus three carrier instances.
  ASSERT_EQ(model().instances.size(), 5u);
  ASSERT_EQ(preparation.generatedInstances().size(), 3u);
  const std::u16string order[] = {u"M1", u"M2", u"unused"};
  for (std::size_t i = 0; i < 3; ++i) {
    const Instance& generated = *model().instances[2 + i];
    EXPECT_EQ(preparation.generatedInstances()[i], &generated);
    EXPECT_EQ(generated.material->name(), order[i]);
    EXPECT_EQ(generated.mesh, carrier);
    EXPECT_EQ(generated.path, u"@zelk@gen@");
    EXPECT_TRUE(sameBits(generated.transform, translation(7, 8, 9)));
  }

  // A second round updates the carrier in place instead of adding another.
  preparation.removeGeneratedInstances(model());
  EXPECT_TRUE(preparation.generatedInstances().empty());
  EXPECT_EQ(ModelSnapshot(model()).instances, before.instances);
  preparation.addGeneratedInstances(model());
  // The same mesh object is reused, so the table holds only empty, A and the carrier.
  EXPECT_EQ(model().mesh(kCarrierMeshName), carrier);
  EXPECT_EQ(model().meshes.size(), 3u);
  preparation.removeGeneratedInstances(model());
  EXPECT_EQ(ModelSnapshot(model()).instances, before.instances);
}

TEST_F(ScenePreparation, WithoutInstancesTheCarrierSitsAtTheOriginWithIdentity) {
  addMaterial(model(), u"M");
  // The material's name is not its key: that carrier instance is refused and remembered null.
  model().materials.insert(u"alias", std::make_shared<StubMaterial>(u"other"));

  preparation.addGeneratedInstances(model());

  EXPECT_EQ(model().mesh(kCarrierMeshName)->positions,
            (std::vector<float>{0, 0, 0, 0.00512052f, 0, 0, 0, 0.00512052f, 0}));
  // Two entries for two materials: the refused "alias" instance keeps its slot as null, so that
  // list and the instance list no longer line up index for index.
  ASSERT_EQ(preparation.generatedInstances().size(), 2u);
  EXPECT_EQ(preparation.generatedInstances()[1], nullptr);
  ASSERT_EQ(model().instances.size(), 1u);
  EXPECT_TRUE(sameBits(model().instances[0]->transform, kIdentityTransform));
  preparation.removeGeneratedInstances(model());
  EXPECT_TRUE(model().instances.empty());
}

// The scene yields two bakes (scale 500 and scale 0.0001) and two carriers for M and N, giving six
// instances. Leaving the scope must also remove the bake copies and the carrier mesh, because the
// snapshot compares the mesh table.
TEST_F(ScenePreparation, GuardUndoesAPreparationOfTheEngineModel) {
  buildPreparedScene(model());
  const ModelSnapshot before(model());
  {
    PreparationGuard guard(preparation, model());
    preparation.fixTransforms(model());
    preparation.addGeneratedInstances(model());
    ASSERT_EQ(preparation.transformBackups().size(), 2u);
    ASSERT_EQ(model().instances.size(), 6u);
  }
  EXPECT_EQ(ModelSnapshot(model()), before);
  EXPECT_TRUE(preparation.transformBackups().empty());
  EXPECT_TRUE(preparation.generatedInstances().empty());
}

TEST_F(ScenePreparation, GuardUndoesWhenAnExceptionLeavesMidway) {
  buildPreparedScene(model());
  // The second material's name() fails after the bakes, the carrier mesh and one carrier
  // instance were made.
  auto* failing = static_cast<StubMaterial*>(model().material(u"N"));
  // The snapshot only stores pointers and never calls name(), so taking it before the flag is set
  // is not needed for it to succeed.
  const ModelSnapshot before(model());
  failing->throwOnName = true;
  EXPECT_THROW(
      {
        PreparationGuard guard(preparation, model());
        preparation.fixTransforms(model());
        preparation.addGeneratedInstances(model());
      },
      std::runtime_error);
  failing->throwOnName = false;
  EXPECT_EQ(ModelSnapshot(model()), before);
}

// Both rounds, with and without a failure, must leave the engine model as it was even though all
// work happens on a copy.
TEST_F(ScenePreparation, GuardOnAMergedCopyRestoresTheSharedInstances) {
  buildPreparedScene(model());
  const ModelSnapshot before(model());
  auto* failing = static_cast<StubMaterial*>(model().material(u"N"));
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    try {
      ExportData copy(model());
      // The guard is declared after the copy, so it is destroyed first and undoes its work while
      // the copy still exists.
      PreparationGuard guard(preparation, copy);
      mergeByMaterial(copy);
      // Merging on the copy folds A and B into one identity instance, so only C's scale-0.0001
      // instance still needs a bake.
      preparation.fixTransforms(copy);  // bakes C's instance, which the copy shares
      ASSERT_EQ(preparation.transformBackups().size(), 1u);
      // The flag is set only after the bake, so a failure strikes inside addGeneratedInstances
      // with a backup already recorded.
      failing->throwOnName = fail;
      preparation.addGeneratedInstances(copy);
      EXPECT_FALSE(fail);
    } catch (const std::runtime_error&) {
      EXPECT_TRUE(fail);
    }
    failing->throwOnName = false;
    EXPECT_EQ(ModelSnapshot(model()), before);
  }
}

}  // namespace
