// Property tests of the delta operations over random entities of every class: what strip
// leaves out, merge puts back; equal states diff to "unchanged"; lerp meets its ends; slerp
// keeps unit length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kv/entity/Slerp.h"
#include "tests/kv/entity/EntityFixtures.h"

namespace {

using namespace kvtest;

constexpr int kRounds = 60;

// Whether a and b agree everywhere within the delta tolerance (diff on a scratch entity).
bool nearlySame(const kv::Entity& a, const kv::Entity& b) {
  std::shared_ptr<kv::Entity> scratch = a.clone();
  EXPECT_TRUE(scratch->diff(a, b));
  // A curve is never unchanged as a whole: its transform part says.
  if (a.getType() == kv::Entity::kCurve)
    return static_cast<kv::Transform&>(*scratch).kv::Transform::isUnchanged();
  return scratch->isUnchanged();
}

TEST(EntityDeltaProperty, StripThenMergeGivesTheOriginalBack) {
  for (uint32_t type : kEntityTypes) {
    RandomEntities random(type);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(testing::Message() << "type " << type << " round " << round);
      std::shared_ptr<kv::Entity> base = random.ofType(type);
      std::shared_ptr<kv::Entity> current = base->clone(true);
      if (random.coin()) random.perturb(*current);
      if (random.coin()) current->path += "/moved";

      std::shared_ptr<kv::Entity> sent = current->clone(true);
      sent->setupDataFlags();
      ASSERT_TRUE(sent->strip(*base));
      for (StreamKind kind : kStreamKinds) {
        Input in(kind, wireOf(*sent));  // a memory stream's views stay valid meanwhile
        std::shared_ptr<kv::Entity> received = kv::Entity::create(*in);
        ASSERT_TRUE(received->merge(*base));
        EXPECT_EQ(contentOf(*received), contentOf(*current)) << name(kind);
      }
    }
  }
}

TEST(EntityDeltaProperty, DiffOfEqualStatesWritesOnlyTheFlags) {
  for (uint32_t type : kEntityTypes) {
    RandomEntities random(100 + type);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(testing::Message() << "type " << type << " round " << round);
      std::shared_ptr<kv::Entity> e1 = random.ofType(type);
      std::shared_ptr<kv::Entity> e2 = e1->clone(true);
      std::shared_ptr<kv::Entity> delta = e1->clone();
      static_cast<kv::Transform&>(*delta).transformFlags = kv::Transform::kDefaultFlags;
      ASSERT_TRUE(delta->diff(*e1, *e2));
      EXPECT_EQ(delta->isUnchanged(), type != kv::Entity::kCurve);

      // The entity part, the transform flags, then the class's own flags word (a curve
      // has none and sends its splines whole).
      const std::string wire = wireOf(*delta);
      const size_t entityPart = 16 + ((delta->path.size() + 3) & ~size_t(3));
      uint32_t flags;
      std::memcpy(&flags, wire.data() + entityPart, 4);
      EXPECT_EQ(flags & 1, 1u);
      if (type == kv::Entity::kTransform) {
        EXPECT_EQ(wire.size(), entityPart + 4);
      } else if (type != kv::Entity::kCurve) {
        ASSERT_EQ(wire.size(), entityPart + 8);
        std::memcpy(&flags, wire.data() + entityPart + 4, 4);
        EXPECT_EQ(flags & 1, 1u);
      }

      // A moved state is not unchanged.
      random.perturb(*e2);
      if (contentOf(*e2) != contentOf(*e1)) {
        ASSERT_TRUE(delta->diff(*e1, *e2));
        EXPECT_FALSE(delta->isUnchanged());
      }
    }
  }
}

TEST(EntityDeltaProperty, LerpMeetsItsEnds) {
  for (uint32_t type : kEntityTypes) {
    RandomEntities random(200 + type);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(testing::Message() << "type " << type << " round " << round);
      std::shared_ptr<kv::Entity> e1 = random.ofType(type);
      std::shared_ptr<kv::Entity> e2 = e1->clone(true);
      random.perturb(*e2);
      for (float t : {0.0f, 1.0f}) {
        // Into a third entity, and in place into each end.
        std::shared_ptr<kv::Entity> apart = e1->clone(true);
        ASSERT_TRUE(apart->lerp(*e1, *e2, t));
        EXPECT_TRUE(nearlySame(*apart, t == 0 ? *e1 : *e2)) << "t " << t;
        std::shared_ptr<kv::Entity> first = e1->clone(true), second = e2->clone(true);
        ASSERT_TRUE(first->lerp(*first, *second, t));
        EXPECT_TRUE(nearlySame(*first, t == 0 ? *e1 : *e2)) << "in place, t " << t;
      }
    }
  }
}

TEST(EntityDeltaProperty, SlerpStaysUnitLength) {
  RandomEntities random(7);
  for (int round = 0; round < 500; ++round) {
    const ku::quatf a = random.rotation();
    const ku::quatf b = random.rotation();
    const ku::quatf opposite = {-a.x, -a.y, -a.z, -a.w};
    for (float t : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f, 1.5f}) {
      for (const ku::quatf& q : {kv::slerp(a, opposite, t), kv::slerp(a, b, t)}) {
        EXPECT_NEAR(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 1.0f, 1e-5f)
            << "t " << t;
      }
      // b = -a is the same rotation: the blend returns a.
      const ku::quatf r = kv::slerp(a, opposite, t);
      EXPECT_NEAR(r.x, a.x, 1e-6f);
      EXPECT_NEAR(r.w, a.w, 1e-6f);
    }
  }
}

}  // namespace
