// The mesh adapter: coordinate orders, node lifecycle, duplicates, deletions, argument checks.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/scene/FallbackMaterial.h"
#include "bridge/session/MaxAdapter.h"
#include "bridge/session/ZelkSync.h"
#include "platform/TextCodec.h"

namespace {

// Builds a uniform scale matrix: s at indices 0, 5 and 10, 1 at index 15, and zero everywhere
// else.
Transform scaled(float s) {
  Transform t{};
  t[0] = t[5] = t[10] = s;
  t[15] = 1.0f;
  return t;
}

// One triangle is three vertices, so nine position floats. The normals all point along +Z, and the
// UVs are six floats, two per vertex.
const std::vector<float> kTriangle{1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::vector<float> kNormals{0, 0, 1, 0, 0, 1, 0, 0, 1};
const std::vector<float> kUvs{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};

class Adapter : public ::testing::Test {
protected:
  // The adapter keeps a pointer to `sync`, so `sync` is declared first and is built before the
  // adapter.
  Adapter() : adapter(&sync) { sync.setModel(std::make_unique<ExportData>()); }

  ExportData& model() { return *sync.model(); }
  // When the mesh is missing, this records a failure and returns a static empty Mesh, so the
  // calling test can go on without dereferencing null.
  const Mesh& mesh(const std::u16string& name) {
    const Mesh* found = model().mesh(name);
    EXPECT_NE(found, nullptr);
    static const Mesh none;
    return found ? *found : none;
  }
  // One node of one triangle of `material`.
  void node(const std::u16string& id, const std::u16string& material = u"Red",
            const std::u16string& path = u"") {
    // The node is scaled by 2, and endNode turns the collected triangle into a mesh named id + "_"
    // + material and adds one instance.
    adapter.beginPathNode(id, scaled(2), path, true);
    adapter.addTriangles(material, 1, kTriangle, kNormals, kUvs, XYZ);
    adapter.endNode();
  }

  ZelkSync sync;
  MaxAdapter adapter;
};

struct OrderCase {
  CoordOrder order;
  std::vector<float> stored;  // what (1, 2, 3) becomes
};

class AdapterOrders : public Adapter, public ::testing::WithParamInterface<OrderCase> {};

// The order chooses which input coordinate is stored first. For example, ZXY turns (1, 2, 3) into
// (3, 1, 2), and the unknown order 9 keeps XYZ.
TEST_P(AdapterOrders, PositionsAndNormalsAreReorderedUvsNever) {
  const auto& [order, stored] = GetParam();
  // Enough triangles to take the parallel path as well as the serial one.
  for (int32_t count : {1, 20000}) {
    std::vector<float> positions, uvs;
    // With 20000 triangles there are 60000 vertices, each one repeating the same (1, 2, 3)
    // position and (1, 2) UV.
    for (int32_t i = 0; i < 3 * count; ++i) {
      positions.insert(positions.end(), {1, 2, 3});
      uvs.insert(uvs.end(), {1, 2});
    }
    adapter.beginNode(count == 1 ? u"serial" : u"parallel", scaled(1), true);
    // The positions are passed again as normals, so the check can confirm that normals are
    // reordered exactly like positions.
    adapter.addTriangles(u"m", count, positions, positions, uvs, order);
    adapter.endNode();
  }
  ASSERT_EQ(model().meshes.size(), 2u);
  for (const auto& [name, m] : model().meshes) {
    for (std::size_t i = 0; i < m->positions.size(); i += 3) {
      ASSERT_EQ(std::vector<float>(m->positions.begin() + i, m->positions.begin() + i + 3), stored);
      ASSERT_EQ(std::vector<float>(m->normals.begin() + i, m->normals.begin() + i + 3), stored);
    }
    // The UVs stay (1, 2) for every order.
    EXPECT_EQ(m->uvs[0], 1.0f);
    EXPECT_EQ(m->uvs[1], 2.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(All, AdapterOrders,
                         ::testing::Values(OrderCase{XYZ, {1, 2, 3}}, OrderCase{XZY, {1, 3, 2}},
                                           OrderCase{YXZ, {2, 1, 3}}, OrderCase{YZX, {2, 3, 1}},
                                           OrderCase{ZXY, {3, 1, 2}}, OrderCase{ZYX, {3, 2, 1}},
                                           OrderCase{static_cast<CoordOrder>(9), {1, 2, 3}}));

TEST_F(Adapter, OneTriangleMakesOneMeshAndOneInstance) {
  adapter.beginPathNode(u"box_1", scaled(2), u"/root/box", true);
  // The mesh name exists before any triangle is added: '_' in the id becomes '@', then "_" and the
  // material name follow, giving "box@1_Red".
  EXPECT_EQ(adapter.meshName(u"Red"), u"box@1_Red");
  adapter.addTriangle(u"Red", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 0, 1, 0, 0, 1, 0, 0, 1},
                      {0, 0, 1, 0, 0, 1}, XYZ);
  adapter.endNode();
  const Mesh& m = mesh(u"box@1_Red");
  EXPECT_EQ(m.positions, kTriangle);
  EXPECT_EQ(m.normals.size(), 9u);
  EXPECT_EQ(m.uvs.size(), 6u);
  EXPECT_EQ(m.indices, (std::vector<int32_t>{0, 1, 2}));
  ASSERT_EQ(model().instances.size(), 1u);
  const Instance& i = *model().instances[0];
  EXPECT_EQ(i.transform, scaled(2));
  EXPECT_EQ(i.path, u"/root/box");
  // "Red" was never defined in the model, so the instance gets the fallback material with
  // kDefaultMaterialXml.
  EXPECT_EQ(i.material->xml(), kDefaultMaterialXml);
  EXPECT_EQ(adapter.nodeInstanceCount(u"box_1"), 1u);
}

TEST_F(Adapter, MissingNormalsAndUvs) {
  adapter.beginNode(u"a", scaled(1), true);
  adapter.addTriangles(u"m", 1, kTriangle, {}, {}, XYZ);
  adapter.endNode();
  EXPECT_TRUE(mesh(u"a_m").normals.empty());
  // When UVs are absent they are zero-filled, two per vertex, while missing normals stay empty.
  EXPECT_EQ(mesh(u"a_m").uvs, std::vector<float>(6, 0.0f));

  // Normals given for one call only no longer match the vertices: they are dropped.
  adapter.beginNode(u"b", scaled(1), true);
  adapter.addTriangles(u"m", 1, kTriangle, kNormals, kUvs, XYZ);
  adapter.addTriangles(u"m", 1, kTriangle, {}, kUvs, XYZ);
  adapter.endNode();
  EXPECT_TRUE(mesh(u"b_m").normals.empty());
  // Positions from both calls are kept: two triangles give 18 floats.
  EXPECT_EQ(mesh(u"b_m").positions.size(), 18u);
}

TEST_F(Adapter, IndexedTrianglesAreOffsetAndMixedCallsKeepEveryTriangle) {
  adapter.beginNode(u"i", scaled(1), true);
  adapter.addIndexTriangles(u"m", 3, kTriangle, kNormals, kUvs, 3, std::vector<int32_t>{0, 1, 2},
                            XYZ);
  adapter.addIndexTriangles(u"m", 3, kTriangle, kNormals, kUvs, 3, std::vector<int32_t>{2, 1, 0},
                            XYZ);
  adapter.endNode();
  // The second call's indices are offset by the three vertices already collected, so {2, 1, 0}
  // becomes {5, 4, 3}.
  EXPECT_EQ(mesh(u"i_m").indices, (std::vector<int32_t>{0, 1, 2, 5, 4, 3}));

  // Unindexed, then indexed, then unindexed again: every vertex stays part of a triangle.
  adapter.beginNode(u"mix", scaled(1), true);
  adapter.addTriangles(u"m", 1, kTriangle, kNormals, kUvs, XYZ);
  adapter.addIndexTriangles(u"m", 3, kTriangle, kNormals, kUvs, 3, std::vector<int32_t>{0, 2, 1},
                            XYZ);
  adapter.addTriangles(u"m", 1, kTriangle, kNormals, kUvs, XYZ);
  adapter.endNode();
  // Trace: the first unindexed call gives 0, 1, 2. The indexed call {0, 2, 1} is offset by 3 to 3,
  // 5, 4. The last unindexed call gives 6, 7, 8.
  EXPECT_EQ(mesh(u"mix_m").indices, (std::vector<int32_t>{0, 1, 2, 3, 5, 4, 6, 7, 8}));

  // Vertices without indices are numbered in order at the end.
  adapter.beginNode(u"none", scaled(1), true);
  adapter.addIndexTriangles(u"m", 3, kTriangle, {}, {}, 0, {}, XYZ);
  adapter.endNode();
  // With an index count of 0 and no indices, the three vertices are numbered 0, 1, 2.
  EXPECT_EQ(mesh(u"none_m").indices, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(Adapter, EndingAnExistingMeshNameUpdatesItAndAddsAnInstance) {
  node(u"n");
  const Mesh* first = model().mesh(u"n_Red");
  adapter.beginNode(u"n", scaled(3), true);
  adapter.addTriangles(u"Red", 2, std::vector<float>(18, 7.0f), {}, {}, XYZ);
  adapter.endNode();
  // The same Mesh object is kept, and its positions are replaced by the two new triangles (18
  // floats of 7) rather than appended to.
  EXPECT_EQ(model().mesh(u"n_Red"), first);
  EXPECT_EQ(first->positions, std::vector<float>(18, 7.0f));
  EXPECT_EQ(model().instances.size(), 2u);
  EXPECT_EQ(adapter.nodeInstanceCount(u"n"), 2u);
}

TEST_F(Adapter, MaterialsComeOutInTheOrderTheyWereFed) {
  adapter.beginNode(u"n", scaled(1), true);
  for (const char16_t* material : {u"z", u"a", u"m", u"b"}) {
    adapter.addTriangles(material, 1, kTriangle, {}, {}, XYZ);
  }
  adapter.endNode();
  std::vector<std::u16string> order;
  for (const auto& [name, m] : model().meshes) order.push_back(name);
  // The meshes map keeps the order in which materials were fed (z, a, m, b) instead of sorting the
  // names.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"n_z", u"n_a", u"n_m", u"n_b"}));
}

TEST_F(Adapter, DuplicatesCopyTheInstancesOfTheNodeAtTheStart) {
  adapter.beginNode(u"src", scaled(1), true);
  adapter.addTriangles(u"A", 1, kTriangle, {}, {}, XYZ);
  adapter.addTriangles(u"B", 1, kTriangle, {}, {}, XYZ);
  adapter.endNode();

  // The node "src" owns two instances, one each for meshes A and B. The duplicate copies both with
  // the new transform and, since no path was given, the path "/".
  adapter.duplicateNode(u"src", u"copy", scaled(5));
  ASSERT_EQ(model().instances.size(), 4u);
  for (std::size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(model().instances[i]->transform, scaled(5));
    EXPECT_EQ(model().instances[i]->path, u"/");
    EXPECT_EQ(model().instances[i]->mesh, model().instances[i - 2]->mesh);
  }
  adapter.duplicatePathNode(u"copy", u"other", scaled(6), u"/x");
  EXPECT_EQ(model().instances.back()->path, u"/x");

  // Onto itself: doubled exactly once.
  adapter.duplicateNode(u"src", u"src", scaled(1));
  // Onto itself, "src" goes from 2 to 4 instances. The copies made during the duplicate are not
  // copied again.
  EXPECT_EQ(adapter.nodeInstanceCount(u"src"), 4u);

  // An unknown node only registers the new id.
  const std::size_t before = model().instances.size();
  adapter.duplicateNode(u"nothing", u"fresh", scaled(1));
  EXPECT_EQ(model().instances.size(), before);
  EXPECT_TRUE(adapter.knowsNode(u"fresh"));
}

TEST_F(Adapter, DeleteMarksTheInstancesAndForgetsTheNode) {
  node(u"a");
  node(u"b");
  adapter.deleteNode(u"unknown");
  EXPECT_TRUE(sync.deletedInstances().empty());
  // The node's only instance is marked in deletedInstances but stays in the model. A later
  // duplicate of the forgotten "a" therefore adds nothing.
  adapter.deleteNode(u"a");
  ASSERT_EQ(sync.deletedInstances().size(), 1u);
  EXPECT_EQ(*sync.deletedInstances().begin(), model().instances[0].get());
  EXPECT_FALSE(adapter.knowsNode(u"a"));
  adapter.duplicateNode(u"a", u"c", scaled(1));
  EXPECT_EQ(model().instances.size(), 2u);
}

TEST_F(Adapter, InstancesThatLeftTheModelAreNeverRead) {
  node(u"a");
  // The instance is removed from the model directly, so the adapter's record of node "a" now
  // points at an instance that is gone. Duplicate and delete must then do nothing and mark
  // nothing.
  sync.model()->removeInstances({model().instances[0].get()});
  adapter.duplicateNode(u"a", u"b", scaled(1));  // must not touch the freed instance
  adapter.deleteNode(u"a");
  EXPECT_TRUE(model().instances.empty());
  EXPECT_TRUE(sync.deletedInstances().empty());
}

TEST_F(Adapter, EndOfAnUnregisteredNodeFailsAndChangesNothing) {
  // An empty id registers no node, but the triangles added next are still collected.
  adapter.beginNode(u"", scaled(1), true);  // ignored
  adapter.addTriangles(u"m", 1, kTriangle, {}, {}, XYZ);
  try {
    adapter.endNode();
    FAIL() << "no exception";
  } catch (const std::out_of_range& error) {
    // The exact exception text is checked, so any change to how the missing key is reported would
    // fail here.
    EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
  }
  EXPECT_TRUE(model().meshes.empty());
  EXPECT_TRUE(model().instances.empty());
  // The collected triangles belong to the next node that ends.
  adapter.beginNode(u"late", scaled(1), true);
  adapter.endNode();
  EXPECT_EQ(model().instances.size(), 1u);
  // The collected mesh keeps the name it got from the empty id, "_m", and becomes the "late"
  // node's mesh.
  EXPECT_TRUE(model().hasMesh(u"_m"));  // named when first collected, before any begin
}

}  // namespace

class ZelkSyncTestAccess {
public:
  static void setMaterialVersion(ZelkSync& sync, MaterialVersion version) {
    // Writes materialVersion_ directly, so the test can set a version value that
    // setMaterialVersion would not be given.
    sync.materialVersion_ = version;
  }
};

namespace {

TEST_F(Adapter, RefusedMeshRecordsNoInstanceAndDuplicateSkipsIt) {
  // A material version without a fallback leaves the material unknown, so the instance is
  // refused: nothing is recorded for the node and a duplicate has nothing to copy.
  ZelkSyncTestAccess::setMaterialVersion(sync,
                                         static_cast<MaterialVersion>(7));  // no fallback material
  node(u"n", u"unknown");
  EXPECT_TRUE(model().instances.empty());
  EXPECT_EQ(adapter.nodeInstanceCount(u"n"), 0u);
  adapter.duplicateNode(u"n", u"m", scaled(1));
  EXPECT_TRUE(model().instances.empty());
}

// Node ids equal after '_' becomes '@' would give one mesh to two nodes, and a node named like
// the carrier mesh would lose its geometry to the carrier triangle at the next send.
TEST_F(Adapter, AMeshNameTakenByAnotherNodeOrTheEngineIsRefused) {
  // Each case gives the node that ends first, the node that ends later, the material, and the name
  // reported when no first node exists. For example, "Cube_2" with "Mat" and "Cube@2" with "Mat"
  // both give "Cube@2_Mat".
  const struct {
    const char* what;
    std::u16string first, later, material, taken;
  } cases[] = {
      {"underscore and at", u"Cube_2", u"Cube@2", u"Mat", u"Cube@2_Mat"},
      {"at and underscore", u"a@b_c", u"a_b@c", u"", u"a@b@c_"},
      {"carrier mesh", u"", u"_g_m_zelk", u"", kCarrierMeshName},
      {"carrier mesh, at form", u"", u"@g@m@zelk", u"", kCarrierMeshName},
  };
  for (const auto& c : cases) {
    ZelkSync engine;
    engine.setModel(std::make_unique<ExportData>());
    MaxAdapter a(&engine);
    // An empty `first` means only the later node runs, and its mesh name collides with
    // kCarrierMeshName.
    if (!c.first.empty()) {
      a.beginNode(c.first, scaled(1), true);
      a.addTriangles(c.material, 1, kTriangle, {}, {}, XYZ);
      a.endNode();
    }
    // The first node's positions are recorded so the check can show the refused node left them
    // unchanged.
    const std::vector<float> before = engine.model()->meshes.empty()
                                          ? std::vector<float>{}
                                          : engine.model()->meshes.begin()->second->positions;
    a.beginNode(c.later, scaled(1), true);
    a.addTriangles(c.material, 1, std::vector<float>(9, 5.0f), {}, {}, XYZ);
    try {
      a.endNode();
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const std::invalid_argument& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(platform::utf16ToUtf8(c.later)), std::string::npos) << text;
      // The message names both the refused node and either the node that owns the name or, when
      // there is none, the taken name.
      EXPECT_NE(text.find(platform::utf16ToUtf8(c.first.empty() ? c.taken : c.first)),
                std::string::npos)
          << text;
    }
    EXPECT_EQ(engine.model()->instances.size(), c.first.empty() ? 0u : 1u) << c.what;
    if (!c.first.empty()) {
      EXPECT_EQ(engine.model()->meshes.begin()->second->positions, before);
    }
    // Nothing of the refused node stays collected for the next one.
    a.beginNode(u"next", scaled(1), true);
    a.endNode();
    EXPECT_EQ(engine.model()->instances.size(), c.first.empty() ? 0u : 1u) << c.what;
  }
}

// The same node ending twice reuses its own mesh and adds a second instance. Another node whose id
// maps to the same name is refused until the instances are removed and the mesh is pruned, after
// which the two roles swap.
TEST_F(Adapter, ANodeKeepsItsOwnMeshNameAndAFreedNameCanBeTaken) {
  node(u"Cube_2");
  node(u"Cube_2");  // the same node again updates its mesh
  EXPECT_EQ(model().instances.size(), 2u);
  EXPECT_THROW(node(u"Cube@2"), std::invalid_argument);
  // Once no instance uses the mesh and it is pruned, the name is free again.
  model().removeInstances({model().instances[0].get(), model().instances[1].get()});
  model().pruneMeshes();
  node(u"Cube@2");
  EXPECT_EQ(model().instances.size(), 1u);
  EXPECT_THROW(node(u"Cube_2"), std::invalid_argument);
}

// `name` becomes the test-name suffix, and `call` makes one malformed call on the adapter.
struct BadCall {
  const char* name;
  void (*call)(MaxAdapter&);
};

class AdapterRejects : public Adapter, public ::testing::WithParamInterface<BadCall> {};

TEST_P(AdapterRejects, ArraysThatDoNotFitTheCountsAddNothing) {
  adapter.beginNode(u"n", scaled(1), true);
  EXPECT_THROW(GetParam().call(adapter), std::invalid_argument);
  // After the throw, ending the node commits no mesh and no instance, so the rejected call left
  // nothing behind.
  adapter.endNode();
  EXPECT_TRUE(model().meshes.empty());
  EXPECT_TRUE(model().instances.empty());
}

// For two triangles, positions and normals need 18 floats and UVs need 12, so 17 and 11 are each
// one short. Three indexed vertices need 9 floats, so 8 is one short.
const std::vector<float> k8(8), k9(9), k17(17), k18(18), k11(11), k12(12);

INSTANTIATE_TEST_SUITE_P(
    All, AdapterRejects,
    ::testing::Values(
        BadCall{"negative_count", [](MaxAdapter& a) { a.addTriangles(u"m", -1, {}, {}, {}, XYZ); }},
        BadCall{"short_positions",
                [](MaxAdapter& a) { a.addTriangles(u"m", 2, k17, {}, {}, XYZ); }},
        BadCall{"short_normals", [](MaxAdapter& a) { a.addTriangles(u"m", 2, k18, k17, {}, XYZ); }},
        BadCall{"short_uvs", [](MaxAdapter& a) { a.addTriangles(u"m", 2, k18, k18, k11, XYZ); }},
        BadCall{"indexed_short_positions",
                [](MaxAdapter& a) { a.addIndexTriangles(u"m", 3, k8, {}, {}, 0, {}, XYZ); }},
        BadCall{"indexed_short_uvs",
                [](MaxAdapter& a) { a.addIndexTriangles(u"m", 6, k18, {}, k11, 0, {}, XYZ); }},
        BadCall{"indexed_negative_vertices",
                [](MaxAdapter& a) { a.addIndexTriangles(u"m", -3, k9, {}, {}, 0, {}, XYZ); }},
        BadCall{"short_indices",
                [](MaxAdapter& a) {
                  // The index count 6 asks for more indices than the three that are given.
                  a.addIndexTriangles(u"m", 3, k9, {}, {}, 6, std::vector<int32_t>{0, 1, 2}, XYZ);
                }},
        BadCall{"index_past_vertices",
                [](MaxAdapter& a) {
                  // Index 3 equals the vertex count of 3, so it lies past the last vertex.
                  a.addIndexTriangles(u"m", 3, k9, {}, {}, 3, std::vector<int32_t>{0, 1, 3}, XYZ);
                }},
        BadCall{"negative_index",
                [](MaxAdapter& a) {
                  a.addIndexTriangles(u"m", 3, k9, {}, {}, 3, std::vector<int32_t>{0, -1, 2}, XYZ);
                }},
        BadCall{
            "index_count_not_a_multiple_of_3",
            [](MaxAdapter& a) {
              a.addIndexTriangles(u"m", 3, k9, {}, {}, 4, std::vector<int32_t>{0, 1, 2, 0}, XYZ);
            }},
        BadCall{"indices_with_index_count_0",
                [](MaxAdapter& a) {
                  // Indices are given although the index count is 0.
                  a.addIndexTriangles(u"m", 3, k9, {}, {}, 0,
                                      std::vector<int32_t>{0, 1, 2, 2, 1, 0}, XYZ);
                }},
        BadCall{"positions_with_count_0",
                [](MaxAdapter& a) { a.addTriangles(u"m", 0, k9, {}, {}, XYZ); }},
        BadCall{"uvs_with_vertex_count_0",
                [](MaxAdapter& a) { a.addIndexTriangles(u"m", 0, {}, {}, k12, 0, {}, XYZ); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Adapter, HugeHintsOnlyCapTheReservation) {
  // A hint of 0xFFFFFFFF triangles must not drive the reservation size. Only the single triangle
  // actually added ends up in the mesh.
  adapter.beginNodeHint(u"h", scaled(1), 0xFFFFFFFFu, true);
  adapter.addTriangles(u"m", 1, kTriangle, {}, {}, XYZ);
  adapter.endNode();
  EXPECT_EQ(mesh(u"h_m").positions.size(), 9u);
}

}  // namespace
