// The converter list: which converters the factory builds, and that a list followed by its
// inverse gives every kind of entity and animation back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

#include "kv/convert/EntityConverters.h"
#include "tests/kv/convert/ConvertFixtures.h"
#include "tests/kv/entity/EntityFixtures.h"
#include "tests/kv/mesh/MeshFixtures.h"

namespace kvtest {
namespace {

// "scale 0.5, mirror, swap" for a list.
std::string describe(const kv::EntityConverterList& list) {
  // Names each converter by its class in list order, with ", " between items, since tellp() is 0
  // only before the first item. An unrecognised converter falls back to typeid's name, whose text
  // is implementation-defined.
  std::ostringstream text;
  for (const auto& c : list) {
    if (text.tellp() > 0) text << ", ";
    if (auto* scale = dynamic_cast<const kv::ScaleConverter*>(c.get())) {
      text << "scale " << scale->factor;
    } else if (dynamic_cast<const kv::FlipX_HandednessCorrector*>(c.get())) {
      text << "mirror";
    } else if (dynamic_cast<const kv::FlipYZ_ZUpCorrector*>(c.get())) {
      text << "swap";
    } else if (dynamic_cast<const kv::RotateX_ZUpCorrector*>(c.get())) {
      text << "rotate";
    } else {
      text << typeid(*c).name();
    }
  }
  return text.str();
}

// Invalid scale factors for the factory rows; NaN and ±infinity must yield no scale converter.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Inputs to createEntityConverters and the description of the list it must return.
struct FactoryCase {
  int32_t handedness;
  float scaleFactor;
  int32_t zUpMethod;
  bool invert;
  const char* want;
};

// Patterns the rows fix: handedness 1 adds the mirror, 2 the Z-up step and 3 both; zUpMethod 0
// gives swap, 1 gives rotate and other values nothing; factor F gives scale 1/F forward and F
// inverted, and factor 1 no scale. Inverting keeps the order but repeats the Z-up step, three
// swaps or seven rotates.
const FactoryCase kFactoryCases[] = {
    {0, 1.0f, 0, false, ""},
    {0, 1.0f, 1, true, ""},
    {3, 2.0f, 0, false, "scale 0.5, mirror, swap"},
    {3, 2.0f, 0, true, "scale 2, mirror, swap, swap, swap"},
    {1, 100.0f, 0, false, "scale 0.01, mirror"},
    {1, 100.0f, 0, true, "scale 100, mirror"},
    {2, 1.0f, 1, false, "rotate"},
    {2, 1.0f, 1, true, "rotate, rotate, rotate, rotate, rotate, rotate, rotate"},
    {2, 1.0f, 0, true, "swap, swap, swap"},
    {2, 1.0f, 5, false, ""},
    {3, 1.0f, -1, true, "mirror"},
    {3, 0.5f, 1, false, "scale 2, mirror, rotate"},
    // Handedness outside the four values turns nothing.
    {4, 1.0f, 0, false, ""},
    {-1, 1.0f, 0, false, ""},
    // No usable scale factor, no scale converter, in either direction.
    {1, 0.0f, 0, false, "mirror"},
    {1, 0.0f, 0, true, "mirror"},
    {0, -2.0f, 0, false, ""},
    {0, -2.0f, 0, true, ""},
    {0, kNaN, 0, false, ""},
    {0, kInf, 0, false, ""},
    {0, kInf, 0, true, ""},
    {0, -kInf, 0, true, ""},
    {0, 1e-45f, 0, true, ""},  // its inverse is infinite
};

TEST(EntityConverters, FactoryBuildsTheListForTheTarget) {
  for (const FactoryCase& c : kFactoryCases) {
    kv::ConversionSettings settings;
    settings.zUpMethod = c.zUpMethod;
    EXPECT_EQ(
        describe(kv::createEntityConverters(settings, {c.handedness, c.scaleFactor}, c.invert)),
        c.want)
        << "handedness " << c.handedness << ", scale " << c.scaleFactor << ", zUp " << c.zUpMethod
        << ", invert " << c.invert;
  }
}

// Forward holds 1.0f / 3.0f exactly as float division rounds it, so EXPECT_EQ is exact; inverted
// it is 3 itself, not the reciprocal of that rounded value.
TEST(EntityConverters, ScaleFactorIsExactInverse) {
  const auto forward = kv::createEntityConverters({}, {0, 3.0f}, false);
  const auto back = kv::createEntityConverters({}, {0, 3.0f}, true);
  ASSERT_EQ(forward.size(), 1u);
  EXPECT_EQ(static_cast<const kv::ScaleConverter&>(*forward[0]).factor, 1.0f / 3.0f);
  EXPECT_EQ(static_cast<const kv::ScaleConverter&>(*back[0]).factor, 3.0f);
}

// Serialised with every field present; rotations with their sign made canonical, since
// turning back by q90 four times gives -q.
std::string comparable(const kv::Entity& entity) {
  // Canonical signs go into the copy, leaving the entity under test untouched; meshes and curves
  // use their own serialisers, everything else contentOf.
  std::shared_ptr<kv::Entity> copy = entity.clone(true);
  auto& t = static_cast<kv::Transform&>(*copy);
  // A partly unset rotation is compared as stored.
  if (kv::allSet(t.rotation)) t.rotation = canonical(t.rotation);
  if (auto* p = dynamic_cast<kv::Points*>(copy.get())) {
    for (ku::quatf& q : p->rotations) q = canonical(q);
  }
  if (auto* m = dynamic_cast<kv::Mesh*>(copy.get())) return meshContentOf(*m);
  if (auto* c = dynamic_cast<kv::Curve*>(copy.get())) return wireOf(*c);
  return contentOf(*copy);
}

std::string comparable(const kv::AnimationClip& clip) {
  std::ostringstream out;
  for (const auto& animation : clip.animations) {
    for (const auto& curve : animation->curves) {
      auto copy = kv::AnimationCurve::create();
      *copy = *curve;
      copy->detach();
      // Type 6 curves hold quaternion keys; each key value is made canonical in the copy, so a −q
      // after a round trip compares equal.
      if (copy->dataType == 6) {
        kv::CurveKeys<ku::quatf> keys(*copy);
        for (size_t i = 0; i < keys.size(); ++i) keys.at(i)->value = canonical(keys.at(i)->value);
      }
      // Every curve of every animation goes into one stream in turn, so the comparison also covers
      // their order and count.
      copy->serialize(out);
    }
  }
  return out.str();
}

// Entities of every kind with fields set and unset at random, arrays of every kind, bones
// with full bind poses and blend shapes with every delta, some on root paths and some below.
std::vector<std::shared_ptr<kv::Entity>> entityTable(RandomEntities& random) {
  // Six rounds, each adding one entity per kEntityTypes, a random mesh, a partly unset camera and
  // a light; the random draws continue across calls, so each target gets different entities.
  std::vector<std::shared_ptr<kv::Entity>> table;
  for (int round = 0; round < 6; ++round) {
    for (uint32_t type : kEntityTypes) table.push_back(random.ofType(type));
    auto mesh = randomMesh(random, 1 + random.count(20));
    for (auto& bone : mesh->bones) {
      for (auto& row : bone->bindPose.m) {
        for (float& v : row) v = random.value();
      }
    }
    for (auto& shape : mesh->blendShapes) {
      for (auto& frame : shape->frames) {
        // Tangent deltas are filled for every frame, so they take part in the round trip too.
        random.fill(frame->tangents, mesh->points.size(), [&] { return random.vec3(); });
      }
    }
    table.push_back(mesh);
    // A partly unset placement.
    auto partial = kv::Camera::create();
    // Even rounds give a root camera and odd rounds a child, covering both sides of the rotate
    // converter's root rule.
    partial->path = round % 2 == 0 ? "/cam" : "/rig/cam";
    partial->position = {random.value(), kv::kUnset, random.value()};
    partial->scale = {kv::kUnset, random.value(), kv::kUnset};
    partial->rotation = {0.5f, kv::kUnset, 0.5f, 0.5f};
    partial->cameraMatrix0.m[3][2] = random.value();
    partial->cameraMatrix0.m[1][2] = random.value();
    partial->cameraFloat2 = 4.0f;
    table.push_back(partial);
    auto light = random.light();
    // lightFloat1 is either a non-negative value or unset.
    light->lightFloat1 = random.coin() ? std::fabs(random.value()) : kv::kUnset;
    table.push_back(light);
  }
  return table;
}

std::shared_ptr<kv::AnimationClip> clipTable(RandomEntities& random) {
  auto clip = kv::AnimationClip::create();
  const char* names[] = {"Transform.rotation", "Transform.position", "Camera.fov"};
  // Eight animations (types 1 to 4, a root and a child each), each with one curve per dataType 1
  // to 6 for each of the 8 flag combinations: 48 curves apiece.
  for (int32_t entityType : {1, 2, 3, 4}) {
    for (const char* path : {"/root", "/root/child"}) {
      auto animation = kv::Animation::create();
      animation->entityType = entityType;
      animation->path = path;
      for (int32_t dataType = 1; dataType <= 6; ++dataType) {
        for (uint32_t flags = 0; flags < 8; ++flags) {
          std::vector<ku::float4> values;
          for (size_t i = 1 + random.count(3); i > 0; --i) {
            // Rotation curves get rotation values, so canonical() in comparable has real
            // quaternions to work on.
            if (dataType == 6) {
              const ku::quatf q = random.rotation();
              values.push_back({q.x, q.y, q.z, q.w});
            } else {
              values.push_back({random.value(), random.value(), random.value(), random.value()});
            }
          }
          animation->curves.push_back(curveOf(dataType, flags, names[random.count(2)], values));
        }
      }
      clip->animations.push_back(animation);
    }
  }
  return clip;
}

struct Target {
  int32_t handedness;
  float scaleFactor;
  int32_t zUpMethod;
};

// Each handedness, both Z-up methods, and scale factors above and below 1.
const Target kTargets[] = {{0, 1.0f, 0},  {1, 100.0f, 0}, {2, 1.0f, 0},   {3, 2.5f, 0},
                           {2, 0.01f, 1}, {3, 100.0f, 1}, {1, 0.001f, 1}, {3, 1.0f, 1}};

TEST(EntityConverters, ListThenInverseGivesEveryEntityBack) {
  // A fixed seed makes every run draw the same entities.
  RandomEntities random(7);
  for (const Target& target : kTargets) {
    SCOPED_TRACE(describe(kv::createEntityConverters(
        {0, -1, 4, target.zUpMethod, {}}, {target.handedness, target.scaleFactor}, false)));
    kv::ConversionSettings settings;
    settings.zUpMethod = target.zUpMethod;
    const auto forward =
        kv::createEntityConverters(settings, {target.handedness, target.scaleFactor}, false);
    const auto back =
        kv::createEntityConverters(settings, {target.handedness, target.scaleFactor}, true);
    for (const auto& entity : entityTable(random)) {
      const std::string before = comparable(*entity);
      run(forward, *entity);
      // Every list turns or moves a root that has a position.
      if (!forward.empty() && entity->isRoot() &&
          kv::allSet(static_cast<const kv::Transform&>(*entity).position)) {
        // A list that changed nothing would pass the round trip trivially; this check rules that
        // out for roots with a fully set position.
        EXPECT_TRUE(comparable(*entity) != before) << "type " << entity->getType();
      }
      run(back, *entity);
      // roundingDifference gives an empty string when the two serialisations differ only by
      // rounding.
      EXPECT_EQ(roundingDifference(comparable(*entity), before), "")
          << "type " << entity->getType() << " " << entity->path;
    }
    auto clip = clipTable(random);
    const std::string before = comparable(*clip);
    run(forward, *clip);
    run(back, *clip);
    EXPECT_EQ(roundingDifference(comparable(*clip), before), "");
  }
}

}  // namespace
}  // namespace kvtest
