// Merging of single-use meshes per material: results in a fixed order, which instances take
// part, and refused merges that must lose nothing.
#include <gtest/gtest.h>

#include "tests/bridge/scene/SceneFixtures.h"
#include "bridge/scene/MergeByMaterial.h"

namespace {

using namespace scene_fixtures;

std::vector<const Instance*> instanceObjects(const ExportData& model) {
  std::vector<const Instance*> objects;
  for (const auto& i : model.instances) objects.push_back(i.get());
  return objects;
}

TEST(MergeByMaterial, TwoSingleUseMeshesBecomeOneWorldSpaceMesh) {
  ExportData model;
  addMaterial(model, u"M");
  Mesh* a = addTriangles(model, u"A", 3);
  Mesh* b = addTriangles(model, u"B", 3, 100.0f);
  const std::vector<int32_t> aIndices = a->indices;
  model.addInstance(u"A", u"M", kIdentityTransform, u"/a");
  model.addInstance(u"B", u"M", translation(10, 0, 0), u"/b");

  mergeByMaterial(model);

  const Mesh* merged = model.mesh(u"M_zelk_merged");
  ASSERT_NE(merged, nullptr);
  std::vector<float> expected = a->positions;
  for (std::size_t i = 0; i < b->positions.size(); ++i) {
    expected.push_back(b->positions[i] + (i % 3 == 0 ? 10.0f : 0.0f));
  }
  EXPECT_EQ(merged->positions, expected);
  EXPECT_EQ(merged->normals.size(), 18u);
  EXPECT_EQ(merged->uvs.size(), 12u);
  EXPECT_EQ(merged->indices, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));

  ASSERT_EQ(model.instances.size(), 1u);
  const Instance& only = *model.instances[0];
  EXPECT_EQ(only.mesh, merged);
  EXPECT_TRUE(sameBits(only.transform, kIdentityTransform));
  EXPECT_EQ(only.path, u"");
  // Source meshes stay in the table, unchanged.
  EXPECT_EQ(meshNames(model), (std::vector<std::u16string>{u"A", u"B", u"M_zelk_merged"}));
  EXPECT_EQ(a->indices, aIndices);
}

TEST(MergeByMaterial, GroupsAndMembersFollowFirstUseInTheInstanceList) {
  // Interleaved materials; the mirrored member checks that each instance's own matrix is
  // used for its normals, and the empty mesh that it shifts no index.
  ExportData model;
  addMaterial(model, u"Q");  // table order differs from first use on purpose
  addMaterial(model, u"P");
  addTriangles(model, u"p1", 3);
  addTriangles(model, u"q1", 3);
  addTriangles(model, u"p2", 6);
  addTriangles(model, u"q2", 3);
  ASSERT_NE(model.addMesh(u"empty", std::vector<float>{}, {}, {}, {}, {}), nullptr);
  Transform mirror = kIdentityTransform;
  mirror[10] = -1;
  model.addInstance(u"p1", u"P", kIdentityTransform, u"");
  model.addInstance(u"q1", u"Q", kIdentityTransform, u"");
  model.addInstance(u"empty", u"P", translation(1, 1, 1), u"");
  model.addInstance(u"p2", u"P", mirror, u"");
  model.addInstance(u"q2", u"Q", kIdentityTransform, u"");

  mergeByMaterial(model);

  // P's group was seen first.
  const std::vector<std::u16string> names = meshNames(model);
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names[5], u"P_zelk_merged");
  EXPECT_EQ(names[6], u"Q_zelk_merged");
  ASSERT_EQ(model.instances.size(), 2u);
  EXPECT_EQ(model.instances[0]->mesh->name, u"P_zelk_merged");
  EXPECT_EQ(model.instances[1]->mesh->name, u"Q_zelk_merged");

  const Mesh& p = *model.mesh(u"P_zelk_merged");
  EXPECT_EQ(p.positions.size(), 27u);
  EXPECT_EQ(p.indices, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // p1's normals as they were, p2's through the mirror: (0, 0, 1) stays (0, 0, 1) because
  // the cofactors carry the determinant's sign.
  for (std::size_t v = 0; v < 9; ++v) EXPECT_EQ(p.normals[3 * v + 2], 1.0f) << v;
  EXPECT_EQ(p.positions[3 * 3 + 2], -model.mesh(u"p2")->positions[2]);
}

TEST(MergeByMaterial, SharedMeshesAndLoneInstancesStayAsTheyAre) {
  ExportData model;
  addMaterial(model, u"M");
  addMaterial(model, u"N");
  addTriangles(model, u"shared", 3);
  addTriangles(model, u"own", 3);
  addTriangles(model, u"lone", 3);
  model.addInstance(u"shared", u"M", kIdentityTransform, u"");
  model.addInstance(u"shared", u"M", translation(1, 0, 0), u"");
  model.addInstance(u"own", u"M", kIdentityTransform, u"");  // the only single-use one of M
  model.addInstance(u"lone", u"N", kIdentityTransform, u"");
  const ModelSnapshot before(model);

  mergeByMaterial(model);

  EXPECT_EQ(ModelSnapshot(model), before);
}

// Groups whose merged mesh or instance cannot be made: the model must not change, so the
// instances stay (the send then carries them unmerged) and no half-made mesh is left.
struct RefusedCase {
  const char* name;
  void (*build)(ExportData&);
};

void mixedNormals(ExportData& model) {
  addTriangles(model, u"a", 3, 0.0f, true);
  addTriangles(model, u"b", 3, 0.0f, false);
}

void mismatchedUvs(ExportData& model) {
  addTriangles(model, u"a", 3);
  addTriangles(model, u"b", 3);
  model.mesh(u"b")->uvs.pop_back();  // as an unchecked mesh update may leave it
}

void nameTaken(ExportData& model) {
  addTriangles(model, u"a", 3);
  addTriangles(model, u"b", 3);
  addTriangles(model, u"M_zelk_merged", 3);  // an unrelated mesh the instance must not get
}

void materialUnderOtherKey(ExportData& model) {
  addTriangles(model, u"a", 3);
  addTriangles(model, u"b", 3);
  // The material's own name differs from its table key: an instance by that name is refused.
  model.materials.insert(u"alias", std::make_shared<StubMaterial>(u"other"));
}

const RefusedCase kRefused[] = {
    {"mixed_normals", &mixedNormals},
    {"mismatched_uvs", &mismatchedUvs},
    {"merged_name_taken", &nameTaken},
    {"material_under_other_key", &materialUnderOtherKey},
};

class RefusedMerge : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedMerge, KeepsTheGroupUnmerged) {
  ExportData model;
  addMaterial(model, u"M");
  GetParam().build(model);
  const bool aliased = model.hasMaterial(u"alias");
  const std::u16string material = aliased ? u"alias" : u"M";
  ASSERT_NE(model.addInstance(u"a", material, kIdentityTransform, u"/a"), nullptr);
  ASSERT_NE(model.addInstance(u"b", material, translation(3, 0, 0), u"/b"), nullptr);
  // A second group that can merge, after the refused one: refusal must not stop it.
  addMaterial(model, u"Z");
  addTriangles(model, u"z1", 3);
  addTriangles(model, u"z2", 3);
  model.addInstance(u"z1", u"Z", kIdentityTransform, u"");
  model.addInstance(u"z2", u"Z", kIdentityTransform, u"");
  const std::vector<const Instance*> objects = instanceObjects(model);

  mergeByMaterial(model);

  ASSERT_EQ(model.instances.size(), 3u);
  EXPECT_EQ(model.instances[0].get(), objects[0]);
  EXPECT_EQ(model.instances[1].get(), objects[1]);
  EXPECT_EQ(model.instances[0]->mesh, model.mesh(u"a"));
  EXPECT_EQ(model.instances[1]->mesh, model.mesh(u"b"));
  EXPECT_EQ(model.instances[2]->mesh->name, u"Z_zelk_merged");
  EXPECT_EQ(meshNames(model).back(), u"Z_zelk_merged");
  if (!model.hasMesh(u"M_zelk_merged")) return;
  EXPECT_EQ(std::string(GetParam().name), "merged_name_taken");
  EXPECT_EQ(model.mesh(u"M_zelk_merged")->positions.size(), 9u);  // untouched
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedMerge, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MergeByMaterial, MergingACopyLeavesTheSourceModelAlone) {
  ExportData engineModel;
  addMaterial(engineModel, u"M");
  addTriangles(engineModel, u"a", 3);
  addTriangles(engineModel, u"b", 3);
  engineModel.addInstance(u"a", u"M", translation(1, 2, 3), u"");
  engineModel.addInstance(u"b", u"M", rotationZ90(), u"");
  const ModelSnapshot before(engineModel);

  ExportData copy(engineModel);
  mergeByMaterial(copy);

  EXPECT_EQ(copy.instances.size(), 1u);
  EXPECT_EQ(ModelSnapshot(engineModel), before);
}

}  // namespace
