// Point sets and curves: bounds, the array deltas, lerp's refusals and copies, quick hashes,
// curve clones and the spline pool.
#include <gtest/gtest.h>

#include <cstring>

#include "kv/entity/Constraint.h"
#include "tests/kv/entity/EntityFixtures.h"

namespace {

using namespace kvtest;

// Replaces the array's contents with the listed values: cleared first, so nothing from an earlier
// fill remains.
template <class T>
void set(ku::AlignedArray<T>& array, std::initializer_list<T> values) {
  array.clear();
  array.append(values.begin(), values.size());
}

// Three points with every array filled and ids 1, 2, 3.
void fill(kv::Points& p) {
  set(p.points, {{0, 0, 0}, {2, 4, 6}, {1, -1, 1}});
  set(p.rotations, {{0, 0, 0, 1}, {0, 1, 0, 0}, {1, 0, 0, 0}});
  set(p.pointsFloat3A, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  set(p.pointsFloat4, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9, 9, 9}});
  set(p.pointsFloat3B, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
  set<int32_t>(p.ids, {1, 2, 3});
  p.setupDataFlags();
}

TEST(Points, UpdateBoundsEnclosesThePoints) {
  kv::Points p;
  p.updateBounds();
  // With no points the bounds size is twelve zero bytes, so an empty set is compared bytewise
  // rather than as floats.
  EXPECT_EQ(std::memcmp(&p.boundsSize, "\0\0\0\0\0\0\0\0\0\0\0\0", 12), 0);
  set(p.points, {{0, 0, 0}, {2, 4, 6}});
  p.updateBounds();
  // Points (0,0,0) and (2,4,6): center y is (0+4)/2 = 2 and size z is 6-0 = 6.
  EXPECT_EQ(p.boundsCenter.y, 2.0f);
  EXPECT_EQ(p.boundsSize.z, 6.0f);
  set(p.points, {{-3, 5, 5}, {-1, 7, 5}});
  p.updateBounds();
  // Points (-3,5,5) and (-1,7,5): center x -2 and size x 2; bounds grown from the origin would
  // instead give a center x of -1.5.
  EXPECT_EQ(p.boundsCenter.x, -2.0f) << "tight, not grown from zero";
  EXPECT_EQ(p.boundsSize.x, 2.0f);
  EXPECT_EQ(p.boundsSize.z, 0.0f);
  p.setupDataFlags();
  EXPECT_EQ(p.pointsFlags, 0x104u);
}

TEST(Points, StripEmptiesWhatEqualsTheBase) {
  const struct {
    const char* what;
    std::function<void(kv::Points&)> change;
    uint32_t bits;      // bits 0 and 1 after strip
    size_t pointsLeft;  // and what stays to send
    size_t idsLeft;
  } cases[] = {
      {"identical: everything emptied", [](auto&) {}, 3, 0, 0},
      {"a point moved by 0.001", [](auto& p) { p.points[1].x += 0.001f; }, 2, 3, 0},
      {"a point moved by 0.00005", [](auto& p) { p.points[1].x += 0.00005f; }, 3, 0, 0},
      {"other ids, equal floats", [](auto& p) { p.ids[2] = 9; }, 0, 0, 3},
      {"one point more", [](auto& p) { p.points.append(&p.points[0], 1); }, 0, 4, 0},
  };
  // Tolerance sits between 0.00005 and 0.001: the smaller move still counts as equal and
  // everything is emptied; the larger one keeps all three points.
  for (const auto& c : cases) {
    kv::Points base, p, q;
    fill(base), fill(p), fill(q);
    // p is stripped in place while q gets the same change and is diffed against base into an empty
    // d, so the two paths can be compared bit for bit.
    c.change(p);
    c.change(q);
    ASSERT_TRUE(p.strip(base));
    EXPECT_EQ(p.pointsFlags & 3, c.bits) << c.what;
    EXPECT_EQ(p.points.size(), c.pointsLeft) << c.what;
    EXPECT_EQ(p.ids.size(), c.idsLeft) << c.what;
    EXPECT_EQ(p.rotations.size(), 0u) << c.what;

    kv::Points d;
    ASSERT_TRUE(d.diff(base, q));
    EXPECT_EQ(d.pointsFlags & 3, c.bits) << "diff agrees with strip: " << c.what;
  }
}

TEST(Points, MergeSharesTheBaseUntilWritten) {
  kv::Points base, received;
  fill(base);
  // Marked unchanged with empty arrays, so merge takes every array from base as a borrowed view;
  // ids even share base's pointer.
  received.pointsFlags = 1;
  ASSERT_TRUE(received.merge(base));
  EXPECT_TRUE(received.points.isBorrowed());
  EXPECT_EQ(received.ids.data(), base.ids.data());
  // A write through the borrowed array must copy it first, leaving base's value at 1.0.
  received.pointsFloat4[0].x = 42;
  EXPECT_EQ(base.pointsFloat4[0].x, 1.0f) << "the write copied the array first";

  kv::Points partial;
  set(partial.points, {{5, 5, 5}});
  ASSERT_TRUE(partial.merge(base));
  EXPECT_EQ(partial.points.size(), 1u) << "kept: it was sent";
  EXPECT_EQ(partial.rotations.size(), 3u) << "taken: it was empty";
}

TEST(Points, LerpNeedsEqualIdsAndCopiesArraysOfOtherLengths) {
  kv::Points a, b, out;
  fill(a), fill(b);
  // b's points sit 2 further along x, so at t = 0.5 point 1 gives (2+4)/2 = 3; the lerped xs are
  // 1, 3 and 2, which gives a bounds center x of 2.
  for (ku::float3& p : b.points) p.x += 2;
  b.pointsFloat4.clear();
  ASSERT_TRUE(out.lerp(a, b, 0.5f));
  EXPECT_EQ(out.points[1].x, 3.0f);
  EXPECT_EQ(out.pointsFloat4.size(), 3u) << "e2 has none: e1's are copied";
  EXPECT_EQ(out.pointsFloat4[2].w, 9.0f);
  EXPECT_EQ(out.boundsCenter.x, 2.0f) << "bounds follow";
  EXPECT_EQ(out.ids.size(), 0u) << "ids are not interpolated";

  // One differing id makes lerp refuse, and out keeps its single point from before the call.
  b.ids[0] = 7;
  set(out.points, {{8, 8, 8}});
  EXPECT_FALSE(out.lerp(a, b, 0.5f));
  EXPECT_EQ(out.points.size(), 1u) << "arrays untouched after a refusal";
}

TEST(Points, LerpInPlaceOfAMemoryStreamSetEqualsLerpApart) {
  kv::Points a, b;
  fill(a), fill(b);
  for (ku::quatf& q : b.rotations) q = {q.y, q.x, q.w, q.z};
  for (ku::float3& p : b.pointsFloat3B) p.z -= 1;
  kv::Points apart;
  ASSERT_TRUE(apart.lerp(a, b, 0.3f));
  set<int32_t>(apart.ids, {1, 2, 3});  // lerp leaves ids as they were

  const std::string wire = wireOf(a);
  Input in(StreamKind::Memory, wire);
  // Read from a memory stream, so the arrays are views into wire; an in-place lerp must copy them
  // before writing.
  std::shared_ptr<kv::Entity> read = kv::Entity::create(*in);
  auto& p = static_cast<kv::Points&>(*read);
  ASSERT_TRUE(p.points.isBorrowed());
  ASSERT_TRUE(p.lerp(p, b, 0.3f));
  EXPECT_EQ(contentOf(p), contentOf(apart));
  // Reading wire a second time must give identical bytes, so the lerp above never wrote into the
  // stream's buffer.
  EXPECT_EQ(wireOf(*kv::Entity::create(*Input(StreamKind::Memory, wire))), wire)
      << "the stream's bytes are untouched";
}

TEST(Points, QuickHashTakesTheLastEightBytesOfEachArray) {
  kv::Points p;
  set(p.points, {{1, 2, 3}});
  // The last eight bytes of {1,2,3} are the floats 2.0 (0x40000000) and 3.0 (0x40400000), read as
  // a little-endian 64-bit word.
  EXPECT_EQ(p.hash(), 0x4040000040000000u);
  set<int32_t>(p.ids, {1});
  // A single four-byte id adds nothing, while ids {1,2} add the eight bytes 1 and 2.
  EXPECT_EQ(p.hash(), 0x4040000040000000u);
  set<int32_t>(p.ids, {1, 2});
  EXPECT_EQ(p.hash(), 0x4040000040000000u + 0x0000000200000001u);
  EXPECT_EQ(p.vertexCount(), 1u);
  // The sum of the three float bit patterns plus the ids 1 and 2.
  EXPECT_EQ(p.geometryChecksum(), 0x3F800000u + 0x40000000u + 0x40400000u + 1u + 2u);

  kv::Curve c;
  c.setupDataFlags();
  // The null entry is skipped by hash, checksum, vertex count and the wire alike.
  c.splines = {kv::CurveSpline::create(), nullptr};
  c.splines[0]->splineFlag = 1;
  EXPECT_EQ(c.hash(), 1u);
  EXPECT_EQ(c.geometryChecksum(), 1u);
  EXPECT_EQ(c.vertexCount(), 0u);
  // Offset 20 skips the type code, the 12-byte entity part of an empty path and the transform flag
  // word.
  EXPECT_EQ(wireOf(c).substr(20), hex("01000000 00000000 00000000 00000000 01000000"))
      << "empty entries are skipped";
}

TEST(Curve, CloneIsACurveWithSplinesOfItsOwn) {
  std::shared_ptr<kv::Curve> curve = RandomEntities(11).curve();
  curve->splines.push_back(kv::CurveSpline::create());
  set(curve->splines.back()->points1, {{1, 2, 3}});
  // A plain clone: new spline objects whose arrays borrow the source's until written.
  std::shared_ptr<kv::Entity> copy = curve->clone();
  EXPECT_EQ(copy->getType(), kv::Entity::kCurve);
  EXPECT_EQ(wireOf(*copy), wireOf(*curve));
  auto& c = static_cast<kv::Curve&>(*copy);
  EXPECT_NE(c.splines.back(), curve->splines.back());
  EXPECT_TRUE(c.splines.back()->points1.isBorrowed());
  c.splines.back()->points1[0].x = 9;
  EXPECT_EQ(curve->splines.back()->points1[0].x, 1.0f);
  // A curve never reports unchanged, not even as a fresh clone.
  EXPECT_FALSE(c.isUnchanged());
}

TEST(Curve, ReadingReplacesSplinesAndReleasedOnesComeBackEmpty) {
  kv::Curve five;
  for (int i = 0; i < 5; ++i) five.splines.push_back(kv::CurveSpline::create());
  kv::Curve three;
  for (int i = 0; i < 3; ++i) three.splines.push_back(kv::CurveSpline::create());
  three.splines[1]->splineFlag = 4;
  const std::string wire = wireOf(three);
  Input in(StreamKind::Seekable, wire);
  uint32_t type;
  (*in).read(reinterpret_cast<char*>(&type), 4);
  five.deserialize(*in);
  // The five splines are replaced by the three that were read, not appended to or merged with
  // them.
  EXPECT_EQ(five.splines.size(), 3u);
  EXPECT_EQ(five.splines[1]->splineFlag, 4);

  {
    // Released when the scope ends; the next create must come back with default fields whichever
    // object it returns.
    std::shared_ptr<kv::CurveSpline> used = kv::CurveSpline::create();
    used->splineFlag = 3;
    set(used->points2, {{1, 1, 1}});
  }
  std::shared_ptr<kv::CurveSpline> reused = kv::CurveSpline::create();
  EXPECT_EQ(reused->splineFlag, 0);
  EXPECT_EQ(reused->points2.size(), 0u);
}

TEST(Constraint, ReuseAndReadingInPlace) {
  {
    auto parent = kv::ParentConstraint::create();
    parent->path = "/p";
    parent->sources = {"/a"};
    const kv::ParentConstraint::Offset record = {};
    parent->offsets.append(&record, 1);
  }
  auto again = kv::ParentConstraint::create();
  EXPECT_EQ(again->path, "");
  EXPECT_TRUE(again->sources.empty());
  EXPECT_EQ(again->offsets.size(), 0u);

  auto aim = kv::AimConstraint::create();
  aim->sources = {"/1", "/2", "/3"};
  // The bytes hold no type code, because deserialize reads only the body; the three existing
  // sources are replaced by the single one read.
  Input in(StreamKind::Seekable, hex("02000000 2F780000 01000000 02000000 2F790000"));
  aim->deserialize(*in);
  EXPECT_EQ(aim->sources, std::vector<std::string>{"/y"});
}

}  // namespace
