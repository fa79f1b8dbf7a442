// Wire form of every entity and constraint class: golden bytes with each presence bit on and
// off, read back through every kind of stream; every truncation fails with the one text;
// objects read from a memory stream and detached outlive its buffer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kv/entity/Constraint.h"
#include "tests/kv/entity/EntityFixtures.h"

namespace {

using namespace kvtest;

// 1.0, 2.0, ... as float32 bytes.
#define F1 "0000803F"
#define F2 "00000040"
#define F3 "00004040"
#define F4 "00008040"
#define FHALF "0000003F"
#define INF "0000807F"
#define ZERO "00000000"
// A four by four identity matrix as sixteen floats; it is symmetric, so row or column order gives
// the same bytes.
#define IDENTITY F1 ZERO ZERO ZERO ZERO F1 ZERO ZERO ZERO ZERO F1 ZERO ZERO ZERO ZERO F1
// Entity part of a new entity: id -1, hostId -1, empty path.
#define NEW_ENTITY "FFFFFFFF FFFFFFFF 00000000"

// One golden case: a label for the trace, a factory that builds a fresh entity on every call, and
// the exact bytes serialize must produce and create must accept.
struct Golden {
  const char* what;
  std::function<std::shared_ptr<kv::Entity>()> make;
  std::string wire;
};

// Every transform bit on: position (1,2,3), rotation (0,0,0,1), scale 1, mask 5,
// extraInt0 -2, extraInt1 9, text "xyz", one int property "n" = -2.
void fillTransform(kv::Transform& t) {
  t.id = 3;
  t.hostId = 7;
  t.path = "/a";
  t.position = {1, 2, 3};
  t.rotation = {0, 0, 0, 1};
  t.scale = {1, 1, 1};
  t.mask = 5;
  t.extraInt0 = -2;
  t.extraInt1 = 9;
  t.extraText = "xyz";
  kv::TypedValue n;
  n.name = "n";
  n.setInt(-2);
  t.properties.push_back(std::move(n));  // a copy would view n's bytes
  // The two extra-int bits are ORed in only after setupDataFlags has set the flag word, the same
  // order the camera and light cases use for their hand-set bits.
  t.setupDataFlags();
  t.transformFlags |= kv::Transform::kHasExtraInt0 | kv::Transform::kHasExtraInt1;
}
// The unchanged case below repeats the first four words, sets bit 0 in the flag word, and writes
// nothing after it.
#define FULL_TRANSFORM_PART                                                          \
  "03000000 07000000 02000000 2F610000 FE010000" F1 F2 F3 ZERO ZERO ZERO F1 F1 F1 F1 \
  "05000000"                                                                         \
  "FEFFFFFF 09000000 03000000 78797A00 01000000 01000000 6E000000 01000000 04000000 FEFFFFFF"

// Wraps a fill function in a factory so each call starts from a new T::create() object, returned
// as a plain Entity pointer for the type-dispatching tests.
template <class T>
std::function<std::shared_ptr<kv::Entity>()> made(std::function<void(T&)> fill) {
  return [fill] {
    std::shared_ptr<T> entity = T::create();
    fill(*entity);
    return entity;
  };
}

// Built once on first call and returned by reference, so every test that iterates it sees the same
// cases in the same order.
const std::vector<Golden>& goldens() {
  static const std::vector<Golden> cases = {
      {"new transform, flags not derived: three unset vectors", made<kv::Transform>([](auto&) {}),
       hex("01000000" NEW_ENTITY "0E000000" INF INF INF INF INF INF INF INF INF INF)},
      {"transform, every bit off", made<kv::Transform>([](auto& t) { t.setupDataFlags(); }),
       hex("01000000" NEW_ENTITY "00000000")},
      {"transform, every bit on", made<kv::Transform>(fillTransform),
       hex("01000000" FULL_TRANSFORM_PART)},
      {"transform unchanged: nothing after the flags",
       made<kv::Transform>([](auto& t) { fillTransform(t), t.transformFlags |= 1; }),
       hex("01000000 03000000 07000000 02000000 2F610000 FF010000")},

      {"new camera: the byte is on from construction", made<kv::Camera>([](auto&) {}),
       hex("02000000" NEW_ENTITY "0E000000" INF INF INF INF INF INF INF INF INF INF
           "02000000 00000000")},
      {"camera, every bit off",
       made<kv::Camera>([](auto& c) { c.setupDataFlags(), c.cameraFlags = 0; }),
       hex("02000000" NEW_ENTITY "00000000 00000000")},
      {"camera, every bit on", made<kv::Camera>([](auto& c) {
         // Called again on the last line of this fill, once the fields hold values; the expected
         // flag word is whatever that second call derives, plus kHasInt.
         c.setupDataFlags();
         c.cameraByte = 7;
         c.cameraFloat0 = 0.5f, c.cameraFloat1 = 1, c.cameraFloat2 = 2, c.cameraFloat3 = 4;
         c.cameraPair0 = {1, 2};
         c.cameraPair1 = {0.5f, 0};
         // Both matrices start as a copy of matrixA; the single element changed below makes the
         // two write different bytes.
         c.cameraMatrix0 = c.matrixA;
         c.cameraMatrix1 = c.matrixA;
         c.cameraMatrix1.m[3][0] = 2;
         c.cameraInt = 9;
         c.setupDataFlags();
         c.cameraFlags |= kv::Camera::kHasInt;
       }),
       hex("02000000" NEW_ENTITY "00000000 FE070000 07000000" FHALF F1 F2 F4 F1 F2 FHALF ZERO
               IDENTITY F1 ZERO ZERO ZERO ZERO F1 ZERO ZERO ZERO ZERO F1 ZERO F2 ZERO ZERO F1
           "09000000")},
      {"camera unchanged",
       made<kv::Camera>([](auto& c) { c.setupDataFlags(), c.cameraFlags = 0x7FF; }),
       hex("02000000" NEW_ENTITY "00000000 FF070000")},

      {"new light: two integers, the vector and two floats", made<kv::Light>([](auto&) {}),
       hex("03000000" NEW_ENTITY "0E000000" INF INF INF INF INF INF INF INF INF INF
           "3E000000 FFFFFFFF FFFFFFFF" INF INF INF INF INF INF)},
      {"light, every bit off", made<kv::Light>([](auto& l) { l.setupDataFlags(); }),
       hex("03000000" NEW_ENTITY "00000000 00000000")},
      {"light, every bit on", made<kv::Light>([](auto& l) {
         l.lightInt0 = 1, l.lightInt1 = 2, l.lightInt2 = 5;
         l.lightVector = {1, 2, 3, 4};
         l.lightFloat0 = 0.5f, l.lightFloat1 = 1, l.lightFloat2 = 2;
         l.setupDataFlags();
         // Clears the transform flags setupDataFlags derived, so the transform part writes only
         // its zero flag word and the light part carries all the data.
         l.transformFlags = 0;
         // lightInt2 goes out only with this bit, so it is added by hand, and the golden bytes end
         // with its value 5.
         l.lightFlags |= kv::Light::kHasInt2;
       }),
       hex("03000000" NEW_ENTITY "00000000 FE000000 01000000 02000000" F1 F2 F3 F4 FHALF F1 F2
           "05000000")},
      {"light unchanged", made<kv::Light>([](auto& l) { l.setupDataFlags(), l.lightFlags = 0xFF; }),
       hex("03000000" NEW_ENTITY "00000000 FF000000")},

      {"points, every bit off", made<kv::Points>([](auto& p) { p.setupDataFlags(); }),
       hex("05000000" NEW_ENTITY "00000000 00000000")},
      {"points, every bit on", made<kv::Points>([](auto& p) {
         const ku::float3 point = {1, 2, 3}, a = {4, 5, 6}, b = {7, 8, 9};
         const ku::quatf rotation = {0, 0, 0, 1};
         const ku::float4 v = {1, 2, 3, 4};
         const int32_t id = 7;
         p.points.append(&point, 1);
         p.rotations.append(&rotation, 1);
         p.pointsFloat3A.append(&a, 1);
         p.pointsFloat4.append(&v, 1);
         p.pointsFloat3B.append(&b, 1);
         p.ids.append(&id, 1);
         // Bounds are set directly rather than computed; in the golden they are the last six
         // floats written.
         p.boundsCenter = {1, 2, 3};
         p.boundsSize = {0.5f, 0.5f, 0.5f};
         p.setupDataFlags();
       }),
       hex("05000000" NEW_ENTITY "00000000 FC010000 01000000" F1 F2 F3 "01000000" ZERO ZERO ZERO F1
           "01000000 00008040 0000A040 0000C040 01000000" F1 F2 F3 F4
           "01000000 0000E040 00000041 00001041"
           "01000000 07000000" F1 F2 F3 FHALF FHALF FHALF)},
      {"points unchanged, topology too",
       made<kv::Points>([](auto& p) { p.setupDataFlags(), p.pointsFlags = 3; }),
       hex("05000000" NEW_ENTITY "00000000 03000000")},

      {"curve without splines", made<kv::Curve>([](auto& c) { c.setupDataFlags(); }),
       hex("06000000" NEW_ENTITY "00000000 00000000")},
      {"curve of two splines", made<kv::Curve>([](auto& c) {
         c.setupDataFlags();
         auto first = kv::CurveSpline::create(), second = kv::CurveSpline::create();
         const ku::float3 p[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}};
         // The first spline gets two points0 and one points2, the second a single points1, so
         // every spline array is written with a count of its own, including zero.
         first->points0.append(p, 2);
         first->points2.append(p + 2, 1);
         first->splineFlag = 1;
         second->points1.append(p + 3, 1);
         c.splines = {first, second};
       }),
       hex("06000000" NEW_ENTITY "00000000 02000000 02000000" F1 F2 F3 F4
           "0000A040 0000C040 00000000 01000000"
           "0000E040 00000041 00001041 01000000 00000000 01000000" F1 F1 F1 "00000000 00000000")},
      {"curve whose transform part is unchanged still sends its splines",
       made<kv::Curve>([](auto& c) {
         // The flag word is set directly with no setupDataFlags, so the transform part is marked
         // unchanged while the one spline is still written after it.
         c.transformFlags = 1;
         c.splines = {kv::CurveSpline::create()};
         c.splines[0]->splineFlag = 2;
       }),
       hex("06000000" NEW_ENTITY "01000000 01000000 00000000 00000000 00000000 02000000")},
  };
  return cases;
}

struct ConstraintGolden {
  const char* what;
  std::function<std::shared_ptr<kv::Constraint>()> make;
  std::string wire;
};

// Fifty-six bytes counting up from 0; the parent golden expects them verbatim after the record
// count of 2, so the two records fill all 56.
std::string recordBytes() {
  std::string bytes;
  for (int i = 0; i < 56; ++i) bytes.push_back(char(i));
  return bytes;
}

const std::vector<ConstraintGolden>& constraintGoldens() {
  static const std::vector<ConstraintGolden> cases = {
      {"aim, no sources",
       [] {
         auto c = kv::AimConstraint::create();
         c->path = "abcde";
         return c;
       },
       hex("01000000 05000000 61626364 65000000 00000000")},
      {"parent, two sources and two offset records",
       [] {
         auto c = kv::ParentConstraint::create();
         c->path = "/p";
         c->sources = {"/a", "/bc"};
         // The temporary string lives until the end of this full expression, so the pointer stays
         // valid for the whole append call.
         c->offsets.append(
             reinterpret_cast<const kv::ParentConstraint::Offset*>(recordBytes().data()), 2);
         return c;
       },
       hex("02000000 02000000 2F700000 02000000 02000000 2F610000 03000000 2F626300 02000000") +
           recordBytes()},
      {"parent without records",
       [] {
         auto c = kv::ParentConstraint::create();
         c->path = "/p";
         return c;
       },
       hex("02000000 02000000 2F700000 00000000 00000000")},
  };
  return cases;
}

// Position, rotation and scale constraints differ from aim in their code only.
template <class T>
std::shared_ptr<kv::Constraint> oneSource() {
  auto c = T::create();
  c->path = "/x";
  c->sources = {"/y"};
  return c;
}

std::string constraintWire(const kv::Constraint& c) {
  return bytesOf([&](std::ostream& out) { c.serialize(out); });
}

TEST(EntityGolden, EveryClassWritesItsBytesAndReadsThemBack) {
  for (const Golden& golden : goldens()) {
    SCOPED_TRACE(golden.what);
    std::shared_ptr<kv::Entity> entity = golden.make();
    EXPECT_EQ(wireOf(*entity), golden.wire);
    for (StreamKind kind : kStreamKinds) {
      Input in(kind, golden.wire);
      // create reads the type code and builds the matching class, so a wrong code would show up as
      // a type mismatch here.
      std::shared_ptr<kv::Entity> back = kv::Entity::create(*in);
      EXPECT_EQ(back->getType(), entity->getType()) << name(kind);
      // Writing the read-back object again must reproduce every byte, so every field read lands
      // where serialize looks for it.
      EXPECT_EQ(wireOf(*back), golden.wire) << name(kind);
      // The stream is at its end: the reader consumed the whole golden and left no trailing bytes.
      EXPECT_EQ((*in).peek(), std::char_traits<char>::eof())
          << name(kind) << ": the reader took every byte";
    }
  }
}

TEST(EntityGolden, ConstraintsWriteTheirBytesAndReadThemBack) {
  // A copy, so the three cases pushed below never touch the shared static list.
  std::vector<ConstraintGolden> cases = constraintGoldens();
  const std::string oneSourceBody = hex("02000000 2F780000 01000000 02000000 2F790000");
  cases.push_back({"position", oneSource<kv::PositionConstraint>, hex("03000000") + oneSourceBody});
  cases.push_back({"rotation", oneSource<kv::RotationConstraint>, hex("04000000") + oneSourceBody});
  cases.push_back({"scale", oneSource<kv::ScaleConstraint>, hex("05000000") + oneSourceBody});
  for (const ConstraintGolden& golden : cases) {
    SCOPED_TRACE(golden.what);
    EXPECT_EQ(constraintWire(*golden.make()), golden.wire);
    for (StreamKind kind : kStreamKinds) {
      Input in(kind, golden.wire);
      std::shared_ptr<kv::Constraint> back = kv::Constraint::create(*in);
      EXPECT_EQ(constraintWire(*back), golden.wire) << name(kind);
    }
  }
}

// Codes 0 and 7 are rejected by Entity::create, and 0 and 9 by Constraint::create; each wire
// carries a 1 after the code to show where reading stopped.
TEST(EntityGolden, UnknownTypeCodesFailAfterTheirFourBytes) {
  const struct {
    std::string wire;
    std::function<void(std::istream&)> read;
    const char* text;
  } cases[] = {
      {hex("00000000 01000000"), [](std::istream& in) { kv::Entity::create(in); },
       "Entity::create() failed"},
      {hex("07000000 01000000"), [](std::istream& in) { kv::Entity::create(in); },
       "Entity::create() failed"},
      {hex("00000000 01000000"), [](std::istream& in) { kv::Constraint::create(in); },
       "Constraint::create() failed"},
      {hex("09000000 01000000"), [](std::istream& in) { kv::Constraint::create(in); },
       "Constraint::create() failed"},
  };
  for (const auto& c : cases) {
    for (StreamKind kind : kStreamKinds) {
      Input in(kind, c.wire);
      EXPECT_EQ(errorOf([&] { c.read(*in); }), c.text) << name(kind);
      // Reading the next word must give that 1: the failed create consumed exactly the four code
      // bytes and nothing beyond them.
      uint32_t next = 0;
      (*in).read(reinterpret_cast<char*>(&next), 4);
      EXPECT_EQ(next, 1u) << name(kind) << ": only the code was read";
    }
  }
}

// Every prefix shorter than the full wire is tried, from the empty stream up to one byte short, on
// every stream kind; a 20-byte golden gives 20 reads per kind.
TEST(EntityGolden, EveryTruncationFailsWithTheOneText) {
  std::vector<std::pair<std::string, std::function<void(std::istream&)>>> all;
  for (const Golden& g : goldens())
    all.push_back({g.wire, [](std::istream& in) { kv::Entity::create(in); }});
  for (const ConstraintGolden& g : constraintGoldens()) {
    all.push_back({g.wire, [](std::istream& in) { kv::Constraint::create(in); }});
  }
  for (const auto& [wire, read] : all) {
    for (size_t length = 0; length < wire.size(); ++length) {
      for (StreamKind kind : kStreamKinds) {
        Input in(kind, wire.substr(0, length));
        // Even length 0, where the type code itself is missing, must give this same text and no
        // other.
        EXPECT_EQ(errorOf([&] { read(*in); }), "Unexpected end of data")
            << name(kind) << ", " << length << " of " << wire.size() << " bytes";
      }
    }
  }
}

// Sets bit 0 in each flag word the entity has; a curve matches none of the casts, so only its
// transform part is marked.
void markUnchanged(kv::Entity& entity) {
  static_cast<kv::Transform&>(entity).transformFlags |= 1;
  if (auto* c = dynamic_cast<kv::Camera*>(&entity)) c->cameraFlags |= 1;
  if (auto* l = dynamic_cast<kv::Light*>(&entity)) l->lightFlags |= 1;
  if (auto* p = dynamic_cast<kv::Points*>(&entity)) p->pointsFlags |= 1;
}

TEST(EntityGolden, DetachedObjectsOutliveTheBufferTheyWereReadFrom) {
  for (const Golden& golden : goldens()) {
    SCOPED_TRACE(golden.what);
    // Held in a unique_ptr so the buffer can be freed in the middle of the test while the objects
    // read from it are still in use.
    auto in = std::make_unique<Input>(StreamKind::Memory, golden.wire);
    std::shared_ptr<kv::Entity> read = kv::Entity::create(**in);
    // Both clones are taken before the buffer is freed; clone is written afterwards, so the test
    // expects clone(true) to hold bytes of its own.
    std::shared_ptr<kv::Entity> clone = read->clone(true);
    std::shared_ptr<kv::Entity> base = read->clone(true);
    // A receiver told that everything is unchanged takes it all from `read`, as views.
    std::shared_ptr<kv::Entity> merged = read->clone();
    merged->clear();
    merged->id = read->id;
    merged->hostId = read->hostId;
    markUnchanged(*merged);
    ASSERT_TRUE(merged->merge(*read));
    // Both objects must detach before the reset below, because merged may hold views that point
    // into read's borrowed data.
    read->detach();
    merged->detach();
    in.reset();  // frees the exactly sized block: a view left behind reads freed memory
    EXPECT_EQ(wireOf(*read), golden.wire);
    EXPECT_EQ(wireOf(*clone), golden.wire);
    // A curve merges its transform part only; its splines always come whole.
    if (read->getType() != kv::Entity::kCurve) {
      EXPECT_EQ(contentOf(*merged), contentOf(*base));
    }
  }
  for (const ConstraintGolden& golden : constraintGoldens()) {
    auto in = std::make_unique<Input>(StreamKind::Memory, golden.wire);
    // Constraints are read and detached straight away, then written after their buffer is gone.
    std::shared_ptr<kv::Constraint> read = kv::Constraint::create(**in);
    read->detach();
    in.reset();
    EXPECT_EQ(constraintWire(*read), golden.wire) << golden.what;
  }
}

}  // namespace
