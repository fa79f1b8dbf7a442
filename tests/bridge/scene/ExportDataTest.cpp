// Scene model: look-ups, mesh and instance additions, removal, pruning, copies and order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/scene/ExportData.h"

namespace {

// A material with a fixed name, constant XML and an empty converted material; enough for the
// model's tables, which store materials and find them by name.
class StubMaterial : public IZelkMaterial {
public:
  explicit StubMaterial(std::u16string name) : name_(std::move(name)) {}
  std::u16string name() const override { return name_; }
  std::u16string xml() const override { return u"<m/>"; }
  std::shared_ptr<kv::Material> toKvMaterial(const std::u16string&) const override { return {}; }

private:
  std::u16string name_;
};

// n floats counting up from base, e.g. floats(3, 100.0f) is {100, 101, 102}, so arrays from
// different calls can be told apart by content.
std::vector<float> floats(std::size_t n, float base = 0.0f) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = base + static_cast<float>(i);
  return v;
}

// A 4x4 transform with ones at flat indices 0, 5, 10 and 15; tests write index 12 to make one
// transform differ from another.
Transform identity() {
  Transform t{};
  t[0] = t[5] = t[10] = t[15] = 1.0f;
  return t;
}

// A model with material "mat" and one valid triangle mesh per given name.
ExportData modelWith(std::initializer_list<const char16_t*> meshNames) {
  ExportData model;
  model.materials.insert(u"mat", std::make_shared<StubMaterial>(u"mat"));
  for (const char16_t* name : meshNames) {
    // 9 positions, 9 normals and 6 uvs are three vertices of xyz, xyz and uv each, with one
    // triangle of indices; a rejection records a failure but the model is still returned.
    EXPECT_NE(model.addMesh(name, floats(9), floats(9), floats(6), {}, {0, 1, 2}), nullptr);
  }
  return model;
}

// Mesh names in the table's iteration order, which the tests below expect to be insertion order.
std::vector<std::u16string> meshOrder(const ExportData& model) {
  std::vector<std::u16string> names;
  for (const auto& [name, mesh] : model.meshes) names.push_back(name);
  return names;
}

// Array sizes for one addMesh call and whether both of its forms should accept them.
struct MeshShape {
  const char* name;
  std::size_t positions, normals, uvs;
  bool accepted;
};

class AddMeshChecks : public ::testing::TestWithParam<MeshShape> {};

TEST_P(AddMeshChecks, BothFormsAcceptOrRejectAlikeAndRejectionKeepsEverything) {
  const MeshShape shape = GetParam();
  const std::vector<uint8_t> extra{7, 8};
  const std::vector<int32_t> indices{0, 1, 2};

  // The copying form gets temporaries it may copy from; the moving form below gets named vectors
  // so that its rejection path can be checked for leaving them intact.
  ExportData copied;
  Mesh* viaCopy = copied.addMesh(u"m", floats(shape.positions), floats(shape.normals),
                                 floats(shape.uvs), extra, indices);
  EXPECT_EQ(viaCopy != nullptr, shape.accepted);

  ExportData moved;
  auto p = floats(shape.positions), n = floats(shape.normals), u = floats(shape.uvs);
  auto e = extra;
  auto i = indices;
  Mesh* viaMove =
      moved.addMesh(u"m", std::move(p), std::move(n), std::move(u), std::move(e), std::move(i));
  EXPECT_EQ(viaMove != nullptr, shape.accepted);

  if (shape.accepted) {
    for (Mesh* mesh : {viaCopy, viaMove}) {
      EXPECT_EQ(mesh->name, u"m");
      EXPECT_EQ(mesh->positions, floats(shape.positions));
      EXPECT_EQ(mesh->normals, floats(shape.normals));
      EXPECT_EQ(mesh->uvs, floats(shape.uvs));
      EXPECT_EQ(mesh->extra, extra);
      EXPECT_EQ(mesh->indices, indices);
    }
    EXPECT_EQ(moved.mesh(u"m"), viaMove);
  } else {
    EXPECT_TRUE(copied.meshes.empty());
    EXPECT_TRUE(moved.meshes.empty());
    // The moving form hands nothing over when it rejects.
    EXPECT_EQ(p, floats(shape.positions));
    EXPECT_EQ(n, floats(shape.normals));
    EXPECT_EQ(u, floats(shape.uvs));
    EXPECT_EQ(e, extra);
    EXPECT_EQ(i, indices);
  }
}

// From these rows: positions must be whole xyz triples, normals empty or as many as positions, and
// uvs two per vertex (6 for 9 positions); all-empty arrays are accepted even with indices {0, 1,
// 2}.
INSTANTIATE_TEST_SUITE_P(Shapes, AddMeshChecks,
                         ::testing::Values(MeshShape{"FullTriangle", 9, 9, 6, true},
                                           MeshShape{"NoNormals", 9, 0, 6, true},
                                           MeshShape{"Empty", 0, 0, 0, true},
                                           MeshShape{"UvsNotTwoPerVertex", 9, 9, 8, false},
                                           MeshShape{"TooFewNormals", 9, 3, 6, false},
                                           MeshShape{"TooManyNormals", 9, 12, 6, false},
                                           MeshShape{"PositionsNotXyz", 8, 0, 4, false},
                                           MeshShape{"NoUvs", 9, 9, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A new model's header is 11, and a copy keeps it.
TEST(ExportData, NewModelIsEmptyWithHeader11) {
  ExportData model;
  EXPECT_EQ(model.header, 11);
  EXPECT_TRUE(model.textureFolder.empty());
  EXPECT_TRUE(model.materials.empty());
  EXPECT_TRUE(model.meshes.empty());
  EXPECT_TRUE(model.instances.empty());
}

// The taken name gives nullptr before anything is moved, so p and i keep their contents and the
// first mesh keeps its nine positions.
TEST(ExportData, AddMeshUnderATakenNameKeepsTheFirstMeshAndTheCallersArrays) {
  ExportData model = modelWith({u"m"});
  Mesh* first = model.mesh(u"m");
  auto p = floats(3, 100.0f), n = floats(3), u = floats(2);
  std::vector<uint8_t> e{1};
  std::vector<int32_t> i{0};
  EXPECT_EQ(
      model.addMesh(u"m", std::move(p), std::move(n), std::move(u), std::move(e), std::move(i)),
      nullptr);
  EXPECT_EQ(p, floats(3, 100.0f));
  EXPECT_EQ(i, std::vector<int32_t>{0});
  EXPECT_EQ(model.mesh(u"m"), first);
  EXPECT_EQ(first->positions, floats(9));
  EXPECT_EQ(model.meshes.size(), 1u);
}

// Names match exactly, letter case included, and an empty name finds nothing.
TEST(ExportData, LookUpsAreExactByName) {
  ExportData model = modelWith({u"a/b"});
  model.materials.insert(u"x@y", std::make_shared<StubMaterial>(u"x@y"));

  EXPECT_TRUE(model.hasMesh(u"a/b"));
  EXPECT_NE(model.mesh(u"a/b"), nullptr);
  EXPECT_FALSE(model.hasMesh(u"a@b"));
  EXPECT_EQ(model.mesh(u"a@b"), nullptr);
  EXPECT_EQ(model.mesh(u""), nullptr);

  EXPECT_TRUE(model.hasMaterial(u"x@y"));
  EXPECT_EQ(model.material(u"x@y")->name(), u"x@y");
  EXPECT_FALSE(model.hasMaterial(u"x/y"));
  EXPECT_EQ(model.material(u"X@Y"), nullptr);
}

// Both the mesh and the material must already exist, and a failed call adds no instance; a
// successful one points at the model's own mesh and material objects and stores the transform and
// path.
TEST(ExportData, AddInstanceNeedsAKnownMeshAndMaterial) {
  ExportData model = modelWith({u"m"});
  EXPECT_EQ(model.addInstance(u"nope", u"mat", identity(), u"/"), nullptr);
  EXPECT_EQ(model.addInstance(u"m", u"nope", identity(), u"/"), nullptr);
  EXPECT_TRUE(model.instances.empty());

  Transform t = identity();
  t[12] = 5.0f;
  Instance* instance = model.addInstance(u"m", u"mat", t, u"/root/node");
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(model.instances.size(), 1u);
  EXPECT_EQ(model.instances[0].get(), instance);
  EXPECT_EQ(instance->mesh, model.mesh(u"m"));
  EXPECT_EQ(instance->material, model.material(u"mat"));
  EXPECT_EQ(instance->transform, t);
  EXPECT_EQ(instance->path, u"/root/node");
}

// An empty list, or pointers the model does not hold, change nothing; a matching instance is
// erased while the rest keep their relative order.
TEST(ExportData, RemoveInstancesKeepsTheOrderOfTheRest) {
  ExportData model = modelWith({u"m"});
  Instance* first = model.addInstance(u"m", u"mat", identity(), u"1");
  Instance* second = model.addInstance(u"m", u"mat", identity(), u"2");
  Instance* third = model.addInstance(u"m", u"mat", identity(), u"3");
  // Built outside the model, so its address matches no entry in the instance table.
  Instance stranger;

  model.removeInstances({});
  model.removeInstances({&stranger});
  EXPECT_EQ(model.instances.size(), 3u);

  model.removeInstances({second, &stranger});
  ASSERT_EQ(model.instances.size(), 2u);
  EXPECT_EQ(model.instances[0].get(), first);
  EXPECT_EQ(model.instances[1].get(), third);
}

// usedMeshes lists each mesh once in the order instances first use it: b, then a, although a was
// added first; a mesh without instances is absent.
TEST(ExportData, UsedMeshesComeInOrderOfFirstUse) {
  ExportData model = modelWith({u"a", u"b", u"unused"});
  model.addInstance(u"b", u"mat", identity(), u"");
  model.addInstance(u"a", u"mat", identity(), u"");
  model.addInstance(u"b", u"mat", identity(), u"");

  const OrderedSet<Mesh*> used = model.usedMeshes();
  const std::vector<Mesh*> order(used.begin(), used.end());
  EXPECT_EQ(order, (std::vector<Mesh*>{model.mesh(u"b"), model.mesh(u"a")}));
  EXPECT_FALSE(used.contains(model.mesh(u"unused")));
}

TEST(ExportData, PruneDropsUnusedMeshesAndKeepsTheOthersInOrder) {
  ExportData model = modelWith({u"a", u"b", u"c", u"d"});
  model.addInstance(u"a", u"mat", identity(), u"");
  Instance* onlyOfB = model.addInstance(u"b", u"mat", identity(), u"");
  model.addInstance(u"d", u"mat", identity(), u"");
  // A weak pointer to b's entry shows whether pruning released the last owner of that mesh.
  std::weak_ptr<Mesh> b = *model.meshes.find(u"b");

  model.removeInstances({onlyOfB});
  // Only meshes that a remaining instance uses survive: c never had one, and b lost its only one.
  model.pruneMeshes();

  EXPECT_EQ(meshOrder(model), (std::vector<std::u16string>{u"a", u"d"}));
  EXPECT_TRUE(b.expired());
  // Look-ups still find the survivors after the table was compacted.
  ASSERT_NE(model.mesh(u"d"), nullptr);
  EXPECT_EQ(model.mesh(u"d")->name, u"d");
  EXPECT_EQ(model.mesh(u"b"), nullptr);
  // A name freed by pruning can be used again and goes to the end.
  EXPECT_NE(model.addMesh(u"b", floats(3), {}, floats(2), {}, {}), nullptr);
  EXPECT_EQ(meshOrder(model), (std::vector<std::u16string>{u"a", u"d", u"b"}));
}

// Insertion order, not name order: zeta comes first in both tables.
TEST(ExportData, TablesIterateInInsertionOrder) {
  ExportData model;
  for (const char16_t* name : {u"zeta", u"alpha", u"mid", u"b"}) {
    model.materials.insert(name, std::make_shared<StubMaterial>(name));
    // All-empty arrays pass the checks, so each of these calls adds a mesh.
    model.addMesh(name, std::vector<float>{}, {}, {}, {}, {});
  }
  std::vector<std::u16string> materialOrder;
  for (const auto& [name, material] : model.materials) materialOrder.push_back(material->name());
  const std::vector<std::u16string> expected{u"zeta", u"alpha", u"mid", u"b"};
  EXPECT_EQ(materialOrder, expected);
  EXPECT_EQ(meshOrder(model), expected);
  // Inserting a material under a taken name returns false and keeps the first object.
  EXPECT_FALSE(model.materials.insert(u"alpha", std::make_shared<StubMaterial>(u"other")));
  EXPECT_EQ(model.material(u"alpha")->name(), u"alpha");
}

// A copy duplicates the tables of pointers, not the objects, so a change made through one model is
// seen by the other, while removing or pruning entries in one leaves the other's tables whole.
TEST(ExportData, CopySharesObjectsButNotTables) {
  ExportData source = modelWith({u"a", u"b"});
  source.textureFolder = u"/tex";
  source.addInstance(u"a", u"mat", identity(), u"1");
  source.addInstance(u"b", u"mat", identity(), u"2");

  ExportData copy(source);
  EXPECT_EQ(copy.header, 11);
  EXPECT_EQ(copy.textureFolder, u"/tex");
  EXPECT_EQ(copy.mesh(u"a"), source.mesh(u"a"));
  EXPECT_EQ(copy.material(u"mat"), source.material(u"mat"));
  ASSERT_EQ(copy.instances.size(), 2u);
  EXPECT_EQ(copy.instances[0].get(), source.instances[0].get());

  copy.instances[0]->transform[12] = 42.0f;
  EXPECT_EQ(source.instances[0]->transform[12], 42.0f);

  copy.removeInstances({copy.instances[0].get()});
  EXPECT_EQ(copy.instances.size(), 1u);
  EXPECT_EQ(source.instances.size(), 2u);

  // Pruning the copy drops its unused mesh entry but the source still holds the mesh.
  copy.pruneMeshes();
  EXPECT_FALSE(copy.hasMesh(u"a"));
  ASSERT_TRUE(source.hasMesh(u"a"));
  EXPECT_EQ(source.mesh(u"a")->positions, floats(9));
}

// updateCarrierMesh acts only when a mesh named kCarrierMeshName exists and the new arrays pass
// addMesh's checks; it then replaces the arrays of that same Mesh object, so pointers to it stay
// valid.
TEST(ExportData, UpdateCarrierMeshReplacesOnlyAnExistingCarrierWithFittingArrays) {
  ExportData model;
  model.updateCarrierMesh(floats(3), {}, floats(2), {}, {0});
  EXPECT_FALSE(model.hasMesh(kCarrierMeshName));

  ASSERT_NE(model.addMesh(kCarrierMeshName, floats(9), floats(9), floats(6), {1}, {0, 1, 2}),
            nullptr);
  Mesh* carrier = model.mesh(kCarrierMeshName);

  // Six positions are two vertices, which need four uvs, not three, so the carrier keeps its nine
  // positions.
  model.updateCarrierMesh(floats(6), floats(6), floats(3), {}, {});  // uvs do not fit
  EXPECT_EQ(carrier->positions, floats(9));

  // Empty normals are allowed and replace the old nine; indices {0, 1, 1} stay within the two
  // vertices.
  model.updateCarrierMesh(floats(6, 10.0f), {}, floats(4, 20.0f), {9, 9}, {0, 1, 1});
  EXPECT_EQ(model.mesh(kCarrierMeshName), carrier);
  EXPECT_EQ(carrier->positions, floats(6, 10.0f));
  EXPECT_TRUE(carrier->normals.empty());
  EXPECT_EQ(carrier->uvs, floats(4, 20.0f));
  EXPECT_EQ(carrier->extra, (std::vector<uint8_t>{9, 9}));
  EXPECT_EQ(carrier->indices, (std::vector<int32_t>{0, 1, 1}));
}

}  // namespace
