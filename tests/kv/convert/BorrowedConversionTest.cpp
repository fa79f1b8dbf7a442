// Converting objects whose arrays are views of bytes they do not own: the bytes of a
// read-only buffer (an entity read from a ku::MemoryStream) and the arrays and records of
// another mesh (a clone). The owner's bytes never change, and the result equals converting
// an object that owns everything.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "ku/memory_stream.h"
#include "kv/convert/EntityConverters.h"
#include "tests/kv/convert/ConvertFixtures.h"
#include "tests/kv/entity/EntityFixtures.h"
#include "tests/kv/mesh/MeshFixtures.h"

namespace kvtest {
namespace {

// Bytes in pages that refuse writes: writing into them would crash the test.
class ReadOnlyBytes {
public:
  // The pages are mapped writable only long enough to copy the bytes in, then made read-only; an
  // empty string makes mmap fail, which throws here.
  explicit ReadOnlyBytes(const std::string& bytes) : size_(bytes.size()) {
    data_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data_ == MAP_FAILED) throw std::runtime_error("mmap failed");
    std::memcpy(data_, bytes.data(), size_);
    mprotect(data_, size_, PROT_READ);
  }
  // Unmaps the pages, so no entity viewing them may outlive this object.
  ~ReadOnlyBytes() { munmap(data_, size_); }
  const char* data() const { return static_cast<const char*>(data_); }
  size_t size() const { return size_; }

private:
  void* data_;
  size_t size_;
};

// Draws random meshes until one has bones, blend shapes, normals, tangents and velocities, so
// every kind of borrowed array goes through the converters; it loops until one does.
std::shared_ptr<kv::Mesh> fullMesh(RandomEntities& random) {
  for (;;) {
    auto mesh = randomMesh(random, 8);
    if (!mesh->bones.empty() && !mesh->blendShapes.empty() && !mesh->normals.empty() &&
        !mesh->tangents.empty() && !mesh->velocities.empty()) {
      mesh->path = "/mesh";
      return mesh;
    }
  }
}

// Adds one rotation and one float3 per point, then refreshes the data flags so the extra arrays
// are serialised.
std::shared_ptr<kv::Points> fullPoints(RandomEntities& random) {
  auto p = random.points();
  p->path = "/points";
  random.fill(p->rotations, p->points.size(), [&] { return random.rotation(); });
  random.fill(p->pointsFloat3A, p->points.size(), [&] { return random.vec3(); });
  p->setupDataFlags();
  return p;
}

// One spline with three arrays of four points each, so the curve has borrowed arrays to convert.
std::shared_ptr<kv::Curve> fullCurve(RandomEntities& random) {
  auto c = kv::Curve::create();
  c->path = "/curve";
  c->position = {1, 2, 3};
  auto spline = kv::CurveSpline::create();
  for (auto* array : {&spline->points0, &spline->points1, &spline->points2})
    random.fill(*array, 4, [&] { return random.vec3(); });
  c->splines.push_back(spline);
  return c;
}

// Every converter alone, and a list of all four kinds.
std::vector<kv::EntityConverterList> lists() {
  // Four single converters, then two lists built by createEntityConverters, so chains of
  // converters are tested as well as each one alone.
  return {{std::make_shared<kv::ScaleConverter>(2.0f)},
          {std::make_shared<kv::FlipX_HandednessCorrector>()},
          {std::make_shared<kv::FlipYZ_ZUpCorrector>()},
          {std::make_shared<kv::RotateX_ZUpCorrector>()},
          kv::createEntityConverters({0, -1, 4, 1, {}}, {3, 100.0f}, false),
          kv::createEntityConverters({}, {3, 0.5f}, true)};
}

// Meshes are compared by their mesh content and curves by their wire bytes; every other type uses
// contentOf.
std::string content(const kv::Entity& e) {
  if (e.getType() == kv::Entity::kMesh) return meshContentOf(static_cast<const kv::Mesh&>(e));
  if (e.getType() == kv::Entity::kCurve) return wireOf(e);
  return contentOf(e);
}

TEST(BorrowedConversion, ReadOnlyStreamBytesStayAndResultMatchesOwnedInput) {
  RandomEntities random(11);
  const std::shared_ptr<kv::Entity> sources[] = {fullMesh(random), fullPoints(random),
                                                 fullCurve(random)};
  for (const auto& source : sources) {
    const std::string bytes = wireOf(*source);
    const ReadOnlyBytes buffer(bytes);
    for (const auto& list : lists()) {
      // Each list needs an unconverted entity, so a fresh stream and entity are read from the
      // buffer every time.
      ku::MemoryStream in(buffer.data(), buffer.size());
      std::shared_ptr<kv::Entity> viewing = kv::Entity::create(in);
      // This checks that the mesh really views the read-only buffer; without it the test could
      // pass on copies.
      if (auto* m = dynamic_cast<kv::Mesh*>(viewing.get())) {
        ASSERT_TRUE(m->points.isBorrowed() && m->bones[0]->weights.isBorrowed() &&
                    m->blendShapes[0]->frames[0]->points.isBorrowed());
      }
      // The owning twin is read from a copy of the same bytes, so both conversions start from
      // equal input.
      std::istringstream copyIn(bytes);
      std::shared_ptr<kv::Entity> owning = kv::Entity::create(copyIn);

      run(list, *viewing);
      run(list, *owning);
      // A write into the protected pages would already crash, and the compare also proves the
      // bytes still match the serialised source.
      EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), bytes.size()), 0);
      EXPECT_EQ(content(*viewing), content(*owning)) << "type " << source->getType();
    }
  }
}

// Five curves of data types 2 to 6 give the converters keys of every size in the key tables to
// rewrite.
TEST(BorrowedConversion, ReadOnlyClipBytesStay) {
  auto clip = kv::AnimationClip::create();
  auto animation = kv::Animation::create();
  animation->entityType = 2;
  animation->path = "/cam";
  for (int32_t type = 2; type <= 6; ++type)
    animation->curves.push_back(
        curveOf(type, 0x3, "Transform.rotation", {{1, 2, 3, 4}, {0, 0, 0, 1}}));
  clip->animations.push_back(animation);
  std::ostringstream out;
  clip->serialize(out);
  const std::string bytes = out.str();
  const ReadOnlyBytes buffer(bytes);
  for (const auto& list : lists()) {
    ku::MemoryStream in(buffer.data(), buffer.size());
    auto viewing = std::static_pointer_cast<kv::AnimationClip>(kv::Asset::create(in));
    ASSERT_TRUE(viewing->animations[0]->curves[0]->keys.isBorrowed());
    std::istringstream copyIn(bytes);
    auto owning = std::static_pointer_cast<kv::AnimationClip>(kv::Asset::create(copyIn));
    run(list, *viewing);
    run(list, *owning);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), bytes.size()), 0);
    std::ostringstream a, b;
    viewing->serialize(a);
    owning->serialize(b);
    // The converted clips must serialise to exactly the same bytes, with no allowance for
    // rounding.
    EXPECT_EQ(a.str(), b.str());
  }
}

// A clone views the original's arrays and shares its bones and blend shapes: converting the
// clone must leave the original as it was.
TEST(BorrowedConversion, CloneOfAMeshLeavesTheOriginal) {
  RandomEntities random(12);
  for (const auto& list : lists()) {
    // A new mesh for each list; clone() views the original while clone(true) owns its copies, and
    // the owning clone gives the expected result.
    auto original = fullMesh(random);
    const std::string before = meshContentOf(*original);
    std::shared_ptr<kv::Entity> clone = original->clone();
    std::shared_ptr<kv::Entity> ownClone = original->clone(true);
    run(list, *clone);
    run(list, *ownClone);
    EXPECT_EQ(meshContentOf(*original), before);
    EXPECT_EQ(content(*clone), content(*ownClone));
  }
}

}  // namespace
}  // namespace kvtest
