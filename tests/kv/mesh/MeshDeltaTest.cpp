// The mesh's delta operations: what strip leaves out merge puts back, through every kind of
// stream; every change that is sent (skin and blend shapes included) makes a mesh changed;
// lerp interpolates equal-length arrays, copies the others and works in place on views.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kv/entity/Light.h"
#include "tests/kv/mesh/MeshFixtures.h"

namespace {

using namespace kvtest;

// clone(true) gives the copy its own bone and blend-shape records, so changes made to them stay
// out of the original.
std::shared_ptr<kv::Mesh> cloneOf(const kv::Mesh& m) {
  return std::static_pointer_cast<kv::Mesh>(m.clone(true));
}

TEST(MeshDelta, StripThenMergeGivesTheMeshBack) {
  RandomEntities random(21);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const size_t n = 1 + random.count(20);
    auto base = randomMesh(random, n);
    auto current = cloneOf(*base);
    // A shift of 1.0 is far above the comparison tolerance, so strip must send this point.
    if (random.coin()) current->points[random.count(n - 1)].y += 1.0f;
    // The clone's records are its own: changing them leaves the base alone.
    if (random.coin() && !current->blendShapes.empty()) current->blendShapes[0]->weight += 0.5f;
    if (random.coin()) current->rootBone = "/other";
    if (random.coin()) current->refineSettings.settingB = 3;
    // Flags are derived after the random changes, so the clone that becomes `sent` carries them.
    current->setupDataFlags();

    auto sent = cloneOf(*current);
    ASSERT_TRUE(sent->strip(*base));
    // Flags are derived again after strip, before the stripped mesh is written to the wire.
    sent->setupDataFlags();
    // The same stripped bytes go through every stream kind, and merging the base back must rebuild
    // the current mesh each time.
    for (StreamKind kind : kStreamKinds) {
      Input in(kind, wireOf(*sent));
      std::shared_ptr<kv::Entity> received = kv::Entity::create(*in);
      ASSERT_TRUE(received->merge(*base));
      EXPECT_EQ(meshContentOf(static_cast<kv::Mesh&>(*received)), meshContentOf(*current))
          << name(kind);
    }
    // In memory, without the wire.
    ASSERT_TRUE(sent->merge(*base));
    EXPECT_EQ(meshContentOf(*sent), meshContentOf(*current));
  }
}

TEST(MeshDelta, StripOfAnEqualMeshEmptiesEveryArrayAndMergeSharesThemAgain) {
  RandomEntities random(4);
  auto base = randomMesh(random, 12);
  auto m = cloneOf(*base);
  ASSERT_TRUE(m->strip(*base));
  // Both low bits are expected after stripping an equal mesh, one of them being kUnchanged.
  EXPECT_EQ(m->meshFlags & 3u, 3u);
  EXPECT_TRUE(m->points.empty() && m->counts.empty() && m->indices.empty() && m->normals.empty() &&
              m->uv0.empty());
  EXPECT_NE(m->points.capacity(), 0u) << "storage is kept";
  EXPECT_EQ(m->bones.size(), base->bones.size()) << "records are never emptied";
  m->meshFlags &= ~kv::Mesh::kUnchanged;  // merge fills only the empty arrays
  ASSERT_TRUE(m->merge(*base));
  // Equal data pointers show that merge shares the base's storage rather than copying it.
  EXPECT_EQ(m->points.data(), base->points.data());
  EXPECT_EQ(m->indices.data(), base->indices.data());
}

// Each change on its own, and whether a mesh with it must still count as unchanged.
TEST(MeshDelta, EverySentChangeMakesTheMeshChanged) {
  // Each case is checked twice, once through diff into a fresh mesh and once through strip, and
  // both must agree on unchanged and topologyUnchanged.
  const struct {
    const char* what;
    std::function<void(kv::Mesh&)> change;
    bool unchanged;
    bool topologyUnchanged;
  } cases[] = {
      {"nothing", [](kv::Mesh&) {}, true, true},
      {"a point moved by 5e-5", [](kv::Mesh& m) { m.points[1].x += 5e-5f; }, true, true},
      {"a point moved by 2e-4", [](kv::Mesh& m) { m.points[1].x += 2e-4f; }, false, true},
      {"an index", [](kv::Mesh& m) { m.indices[0] = 1; }, false, false},
      {"one more material id",
       [](kv::Mesh& m) { m.materialIds.append(std::vector<int32_t>{0}.data(), 1); }, false, false},
      {"a uv set", [](kv::Mesh& m) { m.uv3[0].y = 9; }, false, true},
      {"only the box (never compared)", [](kv::Mesh& m) { m.bounds.extents.x = 40; }, true, true},
      {"settingB", [](kv::Mesh& m) { m.refineSettings.settingB = 1; }, false, true},
      {"a blend-shape weight", [](kv::Mesh& m) { m.blendShapes[0]->weight = 0.75f; }, false, true},
      {"a frame's delta", [](kv::Mesh& m) { m.blendShapes[0]->frames[0]->points[0].z = 4; }, false,
       true},
      {"a bone weight", [](kv::Mesh& m) { m.bones[0]->weights[1] = 0.5f; }, false, true},
      {"a bind pose", [](kv::Mesh& m) { m.bones[0]->bindPose.m[3][2] = 2; }, false, true},
      {"one bone fewer", [](kv::Mesh& m) { m.bones.clear(); }, false, true},
      {"the root bone", [](kv::Mesh& m) { m.rootBone = "/rig2"; }, false, true},
      {"data16", [](kv::Mesh& m) { m.data16[0].words[2] = 7; }, false, true},
  };
  // The base is one triangle with a uv3 set, one bone weighting all three points, one blend shape
  // with a single one-point frame, and one data16 element. This gives every case something to
  // change.
  auto base = kv::Mesh::create();
  base->points.append(std::vector<ku::float3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}.data(), 3);
  base->indices.append(std::vector<int32_t>{0, 1, 2}.data(), 3);
  base->counts.append(std::vector<int32_t>{3}.data(), 1);
  base->uv3.append(std::vector<ku::float2>{{0, 0}, {1, 0}, {0, 1}}.data(), 3);
  base->rootBone = "/rig";
  auto bone = kv::BoneData::create();
  bone->path = "/rig/a";
  bone->weights.append(std::vector<float>{1, 1, 1}.data(), 3);
  base->bones.push_back(bone);
  auto shape = kv::BlendShapeData::create();
  shape->weight = 0.25f;
  auto frame = kv::BlendShapeFrameData::create();
  frame->points.append(std::vector<ku::float3>{{0, 0, 1}}.data(), 1);
  shape->frames.push_back(frame);
  base->blendShapes.push_back(shape);
  base->data16.append(std::vector<kv::Element16>{{{1, 2, 3, 4}}}.data(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto changed = cloneOf(*base);  // records of its own, so the change stays in it
    c.change(*changed);
    // diff writes its result into this fresh mesh and leaves base and changed as they are.
    auto scratch = kv::Mesh::create();
    ASSERT_TRUE(scratch->diff(*base, *changed));
    EXPECT_EQ((scratch->meshFlags & kv::Mesh::kUnchanged) != 0, c.unchanged) << "diff";
    EXPECT_EQ(scratch->isTopologyUnchanged(), c.topologyUnchanged) << "diff";
    ASSERT_TRUE(changed->strip(*base));
    EXPECT_EQ((changed->meshFlags & kv::Mesh::kUnchanged) != 0, c.unchanged) << "strip";
    EXPECT_EQ(changed->isTopologyUnchanged(), c.topologyUnchanged) << "strip";
  }
}

TEST(MeshDelta, LerpInterpolatesAndRenormalises) {
  auto a = kv::Mesh::create();
  auto b = kv::Mesh::create();
  a->points.append(std::vector<ku::float3>{{0, 0, 0}, {2, 4, 6}}.data(), 2);
  b->points.append(std::vector<ku::float3>{{2, 2, 2}, {4, 8, 6}}.data(), 2);
  a->normals.append(std::vector<ku::float3>{{1, 0, 0}, {0, 1, 0}}.data(), 2);
  b->normals.append(std::vector<ku::float3>{{0, 1, 0}, {0, 1, 0}}.data(), 2);
  a->tangents.append(std::vector<ku::float4>{{1, 0, 0, -1}, {0, 0, 1, 1}}.data(), 2);
  b->tangents.append(std::vector<ku::float4>{{0, 0, 1, 1}, {0, 0, 1, -1}}.data(), 2);
  a->colors.append(std::vector<ku::float4>{{0, 0, 0, 0}}.data(), 1);
  b->colors.append(std::vector<ku::float4>{{1, 2, 3, 4}}.data(), 1);
  a->uv0.append(std::vector<ku::float2>{{0, 0}, {1, 1}}.data(), 2);
  b->uv0.append(std::vector<ku::float2>{{1, 1}}.data(), 1);  // another count: a's is taken
  // b has no velocities: a's are taken, and b's empty array is never read.
  a->velocities.append(std::vector<ku::float3>{{5, 5, 5}, {6, 6, 6}}.data(), 2);
  a->indices.append(std::vector<int32_t>{0, 1, 0}.data(), 3);
  b->indices.append(std::vector<int32_t>{1, 0, 1}.data(), 3);  // topology is not interpolated

  auto m = kv::Mesh::create();
  ASSERT_TRUE(m->lerp(*a, *b, 0.5f));
  // At t = 0.5, the points (0,0,0)→(2,2,2) and (2,4,6)→(4,8,6) become (1,1,1) and (3,6,6).
  EXPECT_EQ(m->points[0].x, 1.0f);
  EXPECT_EQ(m->points[1].y, 6.0f);
  // (1,0,0) and (0,1,0) average to (0.5,0.5,0), and renormalising gives √0.5 in both components.
  // The first tangent's xyz works the same way.
  const float h = std::sqrt(0.5f);
  EXPECT_NEAR(m->normals[0].x, h, 1e-6);
  EXPECT_NEAR(m->normals[0].y, h, 1e-6);
  EXPECT_NEAR(m->tangents[0].z, h, 1e-6);
  // Tangent w is taken from the first mesh, not interpolated: −1, then 1.
  EXPECT_EQ(m->tangents[0].w, -1.0f) << "w from e1";
  EXPECT_EQ(m->tangents[1].w, 1.0f);
  EXPECT_EQ(m->colors[0].w, 2.0f);
  ASSERT_EQ(m->uv0.size(), 2u);
  // The uv0 counts differ, so a's array is copied whole; a's second uv is (1,1).
  EXPECT_EQ(m->uv0[1].x, 1.0f);
  ASSERT_EQ(m->velocities.size(), 2u);
  EXPECT_EQ(m->velocities[1].z, 6.0f);
  // Indices are topology and are never interpolated, so the output has none.
  EXPECT_TRUE(m->indices.empty());
  // Box of (1,1,1) and (3,6,6).
  EXPECT_EQ(m->bounds.center.x, 2.0f);
  EXPECT_EQ(m->bounds.center.y, 3.5f);
  EXPECT_EQ(m->bounds.extents.z, 2.5f);

  // Different index counts: refused, and the mesh part stays.
  auto before = meshContentOf(*m);
  // b now has 4 indices against a's 3, so lerp refuses and m keeps its mesh part.
  b->indices.append(std::vector<int32_t>{2}.data(), 1);
  EXPECT_FALSE(m->lerp(*a, *b, 0.25f));
  EXPECT_EQ(meshContentOf(*m), before);
  // Not meshes, or another class: refused.
  auto light = kv::Light::create();
  EXPECT_FALSE(m->lerp(*light, *light, 0.5f));
  EXPECT_FALSE(m->diff(*a, *light));
  EXPECT_FALSE(m->merge(*light));
}

TEST(MeshDelta, LerpOfMeshesWithDifferentCountsCopiesTheFirstMeshsArrays) {
  RandomEntities random(9);
  for (int round = 0; round < 10; ++round) {
    auto a = randomMesh(random, 8);
    auto b = randomMesh(random, 8);
    // Only the index counts must match. The other arrays of two random meshes may differ in
    // length, which is what this test checks.
    b->indices = a->indices;  // lerp needs equal index counts
    auto m = kv::Mesh::create();
    ASSERT_TRUE(m->lerp(*a, *b, 0.25f));
    auto check = [&](const auto& out, const auto& first, const auto& second, const char* what) {
      ASSERT_EQ(out.size(), first.size()) << what;
      // When the counts are equal, the array is interpolated, so only the copy case is compared
      // byte for byte.
      if (first.size() != second.size() && !first.empty()) {
        EXPECT_EQ(std::memcmp(out.data(), first.data(), first.size() * sizeof(first[0])), 0)
            << what;
      }
    };
    check(m->normals, a->normals, b->normals, "normals");
    check(m->tangents, a->tangents, b->tangents, "tangents");
    check(m->colors, a->colors, b->colors, "colors");
    check(m->velocities, a->velocities, b->velocities, "velocities");
    for (int set = 0; set < 8; ++set) check(m->uv(set), a->uv(set), b->uv(set), "uv");
  }
}

// lerp into e1 itself while e1's arrays are views of a memory stream: same result as apart.
TEST(MeshDelta, LerpInPlaceOfAMeshReadFromMemoryEqualsLerpApart) {
  RandomEntities random(17);
  auto a = randomMesh(random, 33);
  auto b = cloneOf(*a);
  for (auto& p : b->points) p.x += 3;
  for (auto& n : b->normals) n = unit({n.x + 0.5f, n.y, n.z});
  const std::string wire = wireOf(*a);
  Input in(StreamKind::Memory, wire);
  // A mesh read from a memory stream has arrays that are views of the stream's block.
  auto read = std::static_pointer_cast<kv::Mesh>(kv::Entity::create(*in));
  auto apart = cloneOf(*a);
  ASSERT_TRUE(apart->lerp(*a, *b, 0.5f));
  // Lerping into the mesh that is also the first input must give the same result as lerping into a
  // separate clone, and must not write into the block.
  ASSERT_TRUE(read->lerp(*read, *b, 0.5f));
  EXPECT_EQ(meshContentOf(*read), meshContentOf(*apart));
  EXPECT_EQ(std::memcmp(in.block(), wire.data(), wire.size()), 0)
      << "the stream's bytes are untouched";
}

TEST(MeshDelta, BoundsAreTheBoxCenterAndHalfItsSize) {
  auto m = kv::Mesh::create();
  // An empty mesh gets a zero box, and setupDataFlags leaves kHasBounds clear.
  m->updateBounds();
  EXPECT_EQ(m->bounds.center.x, 0.0f);
  m->setupDataFlags();
  EXPECT_EQ(m->meshFlags & kv::Mesh::kHasBounds, 0u);
  m->points.append(std::vector<ku::float3>{{1, 2, 3}, {3, 6, 3}}.data(), 2);
  m->updateBounds();
  // Points (1,2,3) and (3,6,3) give center (2,4,3) and half-size extents (1,2,0).
  EXPECT_EQ(m->bounds.center.x, 2.0f);
  EXPECT_EQ(m->bounds.center.y, 4.0f);
  EXPECT_EQ(m->bounds.center.z, 3.0f);
  EXPECT_EQ(m->bounds.extents.x, 1.0f);
  EXPECT_EQ(m->bounds.extents.y, 2.0f);
  EXPECT_EQ(m->bounds.extents.z, 0.0f);
}

}  // namespace
