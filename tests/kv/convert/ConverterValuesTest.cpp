// Each converter alone against values worked out by hand: placements, the data of every
// entity class, and animation keys. U marks an unset component (+infinity), which must come
// out unset wherever the change moves it.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "kv/convert/EntityConverters.h"
#include "tests/kv/convert/ConvertFixtures.h"

namespace kvtest {
namespace {

// Rows use U for an unset component; same() recognises it through kv::isUnset rather than by
// arithmetic comparison.
constexpr float U = kv::kUnset;
// 1/√2, the sine and cosine of 45°, so a quaternion {±s, 0, 0, s} is a quarter turn about X, and
// every expected turned value below is a product scaled by s.
constexpr float s = 0.70710677f;

// Picks one converter for a table row; converter() maps each value to its class, with kRotateX as
// the fallthrough.
enum Kind { kScale2, kFlipX, kFlipYZ, kRotateX };

// Each call builds a new converter instance, so rows never share one; the scale converter is built
// with factor 2.
std::shared_ptr<kv::EntityConverter> converter(Kind kind) {
  switch (kind) {
    case kScale2: return std::make_shared<kv::ScaleConverter>(2.0f);
    case kFlipX: return std::make_shared<kv::FlipX_HandednessCorrector>();
    case kFlipYZ: return std::make_shared<kv::FlipYZ_ZUpCorrector>();
    default: return std::make_shared<kv::RotateX_ZUpCorrector>();
  }
}

// Unset must stay exactly unset; anything else within rounding (0 and -0 alike).
::testing::AssertionResult same(const float* got, const float* want, int n) {
  for (int i = 0; i < n; ++i) {
    // An unset wanted component demands an unset result; a set one demands a set result within an
    // absolute 1e-6, so 0 and -0 match and a NaN result fails because its comparison is false.
    const bool ok = kv::isUnset(want[i])
                        ? kv::isUnset(got[i])
                        : !kv::isUnset(got[i]) && std::fabs(got[i] - want[i]) <= 1e-6f;
    // Stops at the first mismatch and names its index, e.g. component 2 of a float3 whose z is
    // wrong.
    if (!ok) {
      return ::testing::AssertionFailure()
             << "component " << i << ": " << got[i] << ", want " << want[i];
    }
  }
  return ::testing::AssertionSuccess();
}

template <class V>
::testing::AssertionResult same(const V& got, const V& want) {
  // Treats V as a packed run of floats (float2, float3, float4, quatf, float4x4 here): a float4x4
  // is 64 bytes and so 16 components, and the assertion rejects a type whose size is no multiple
  // of four bytes.
  static_assert(sizeof(V) % 4 == 0);
  return same(reinterpret_cast<const float*>(&got), reinterpret_cast<const float*>(&want),
              int(sizeof(V) / 4));
}

// One placement row: which converter, the type code fed to transformOfType, the path that decides
// root or child, the input placement and the placement expected after one convert call.
struct TransformCase {
  const char* why;
  Kind kind;
  uint32_t type;
  const char* path;
  ku::float3 position;
  ku::quatf rotation;
  ku::float3 scale;
  ku::float3 wantPosition;
  ku::quatf wantRotation;
  ku::float3 wantScale;
};

const ku::quatf kIdentity = {0, 0, 0, 1};
const ku::quatf kQ = {0.1f, 0.2f, 0.3f, 0.9f};
// kQ turned by q90 (either side, after FlipYZ's swap for the right side).
const ku::quatf kQTurned = {s * -0.8f, s * 0.5f, s * 0.1f, s * 1.0f};
// A quarter turn about X in (x, y, z, w) order. Worked check of kQTurned: q90·kQ has w = s·0.9 +
// s·0.1 = s and x = s·0.1 − s·0.9 = −0.8s; the swapped kQ {0.1, 0.3, −0.2, 0.9} times q90 on the
// right gives the same four values.
const ku::quatf kQ90 = {-s, 0, 0, s};
const ku::quatf kAllUnset = {U, U, U, U};

// Hand-worked rules behind the rows: Y/Z swap and a root's turn about X map a position (x, y, z)
// to (x, z, −y) and a scale to (x, z, y); the mirror maps a rotation (x, y, z, w) to (x, −y, −z,
// w); scale 2 only doubles positions. FlipYZ turns the rotation of types 2 and 3 but not type 1,
// and RotateX acts on "/a" but not on "/a/b", "a" or "".
const TransformCase kTransformCases[] = {
    {"scale moves positions only",
     kScale2,
     1,
     "/a",
     {1, 2, 3},
     kQ,
     {1, 2, 3},
     {2, 4, 6},
     kQ,
     {1, 2, 3}},
    {"scale keeps unset components",
     kScale2,
     1,
     "/a",
     {U, 1, 2},
     kAllUnset,
     {U, U, U},
     {U, 2, 4},
     kAllUnset,
     {U, U, U}},
    {"mirror negates x and turns the rotation",
     kFlipX,
     1,
     "/a/b",
     {1, 2, 3},
     kQ,
     {1, 2, 3},
     {-1, 2, 3},
     {0.1f, -0.2f, -0.3f, 0.9f},
     {1, 2, 3}},
    {"mirror keeps an unset x and a partly unset rotation",
     kFlipX,
     1,
     "/a",
     {U, 2, 3},
     {0.1f, U, 0.3f, 0.9f},
     {U, U, U},
     {U, 2, 3},
     {0.1f, U, 0.3f, 0.9f},
     {U, U, U}},
    {"Y/Z swap of a transform",
     kFlipYZ,
     1,
     "/a/b",
     {1, 2, 3},
     kIdentity,
     {1, 2, 3},
     {1, 3, -2},
     kIdentity,
     {1, 3, 2}},
    {"Y/Z swap turns a camera by q90",
     kFlipYZ,
     2,
     "/a/b",
     {1, 2, 3},
     kIdentity,
     {U, U, U},
     {1, 3, -2},
     kQ90,
     {U, U, U}},
    {"Y/Z swap turns a light by q90",
     kFlipYZ,
     3,
     "/a",
     {0, 0, 0},
     kIdentity,
     {1, 1, 1},
     {0, 0, 0},
     kQ90,
     {1, 1, 1}},
    {"Y/Z swap then q90 on the right",
     kFlipYZ,
     2,
     "/a",
     {0, 0, 0},
     kQ,
     {1, 1, 1},
     {0, 0, 0},
     kQTurned,
     {1, 1, 1}},
    {"Y/Z swap moves unset components",
     kFlipYZ,
     2,
     "/a",
     {1, U, 3},
     kAllUnset,
     {U, 2, U},
     {1, 3, U},
     kAllUnset,
     {U, U, 2}},
    {"rotate about X turns a root",
     kRotateX,
     1,
     "/a",
     {1, 2, 3},
     kIdentity,
     {1, 2, 3},
     {1, 3, -2},
     kQ90,
     {1, 3, 2}},
    {"rotate about X: q90 on the left",
     kRotateX,
     4,
     "/a",
     {0, 0, 0},
     kQ,
     {1, 1, 1},
     {0, 0, 0},
     kQTurned,
     {1, 1, 1}},
    {"rotate about X leaves a child",
     kRotateX,
     1,
     "/a/b",
     {1, 2, 3},
     kIdentity,
     {1, 2, 3},
     {1, 2, 3},
     kIdentity,
     {1, 2, 3}},
    {"rotate about X: a path without a leading / is no root",
     kRotateX,
     2,
     "a",
     {1, 2, 3},
     kQ,
     {1, 2, 3},
     {1, 2, 3},
     kQ,
     {1, 2, 3}},
    {"rotate about X: an empty path is no root",
     kRotateX,
     1,
     "",
     {1, 2, 3},
     kQ,
     {1, 2, 3},
     {1, 2, 3},
     kQ,
     {1, 2, 3}},
    {"rotate about X keeps unset",
     kRotateX,
     3,
     "/a",
     {U, 2, U},
     kAllUnset,
     {U, U, U},
     {U, U, -2},
     kAllUnset,
     {U, U, U}},
};

// Maps a type code to a freshly created entity of that class; any code other than the three named
// constants yields a plain Transform, so every row can set placement fields through a Transform
// pointer.
std::shared_ptr<kv::Transform> transformOfType(uint32_t type) {
  switch (type) {
    case kv::Entity::kCamera: return kv::Camera::create();
    case kv::Entity::kLight: return kv::Light::create();
    case kv::Entity::kMesh: return kv::Mesh::create();
    default: return kv::Transform::create();
  }
}

TEST(ConverterValues, Placements) {
  for (const TransformCase& c : kTransformCases) {
    // Attaches the row's why to any failure in this iteration, since all rows share the three
    // EXPECT lines below.
    SCOPED_TRACE(c.why);
    auto t = transformOfType(c.type);
    // Set before convert because the rotate converter decides from the path whether the entity is
    // a root.
    t->path = c.path;
    t->position = c.position;
    t->rotation = c.rotation;
    t->scale = c.scale;
    converter(c.kind)->convert(*t);
    EXPECT_TRUE(same(t->position, c.wantPosition));
    EXPECT_TRUE(same(t->rotation, c.wantRotation));
    EXPECT_TRUE(same(t->scale, c.wantScale));
  }
}

// Nothing is assigned to the placement, so whatever each class starts with runs through every
// converter on a root path; the result is checked through the kDefaultFlags bits after
// setupDataFlags rather than through the values.
TEST(ConverterValues, UnsetPlacementStaysUnsetThroughEveryConverter) {
  for (Kind kind : {kScale2, kFlipX, kFlipYZ, kRotateX}) {
    for (uint32_t type : {1u, 2u, 3u, 4u}) {
      auto t = transformOfType(type);
      t->path = "/root";
      converter(kind)->convert(*t);
      t->setupDataFlags();
      EXPECT_EQ(t->transformFlags & kv::Transform::kDefaultFlags, 0u) << kind << " " << type;
    }
  }
}

// A base Entity reports type code 0; all four converters run on it in turn and must leave its path
// and type as they were.
TEST(ConverterValues, TypeCodeZeroIsLeftAlone) {
  auto e = kv::Entity::create();
  e->path = "/a";
  for (Kind kind : {kScale2, kFlipX, kFlipYZ, kRotateX}) converter(kind)->convert(*e);
  EXPECT_EQ(e->path, "/a");
  EXPECT_EQ(e->getType(), 0u);
}

// Matrices 0..15 in memory order, and what each converter makes of them.
ku::float4x4 counting() {
  ku::float4x4 m;
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = float(i);
  return m;
}
// Scale 2 doubles only the translation row: 12, 13, 14 become 24, 26, 28 while 15 and the other
// rows stay.
const ku::float4x4 kScaledTranslation = {
    {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {24, 26, 28, 15}}};
// The mirror negates an element when exactly one of its row and column is 0, e.g. [0][1] = −1 and
// [3][0] = −12, while [0][0] stays 0.
const ku::float4x4 kMirrored = {
    {{0, -1, -2, -3}, {-4, 5, 6, 7}, {-8, 9, 10, 11}, {-12, 13, 14, 15}}};
// The swap applies (x, y, z) → (x, z, −y) to rows and columns alike: row 1 is the old row 2 with
// columns swapped, {8, 10, −9, 11}, and row 2 is the negated old row 1, {−4, −6, 5, −7}.
const ku::float4x4 kSwapped = {
    {{0, 2, -1, 3}, {8, 10, -9, 11}, {-4, -6, 5, -7}, {12, 14, -13, 15}}};

// Per converter, what fixed inputs become: point and dPoint from (1, 2, 3), normal and dNormal
// from (4, 5, 6), tangent from (1, 2, 3, −1), velocity and dTangent from (7, 8, 9), matrix from
// counting(), rotation from kQ, float3A from (4, 5, 6). Under scale 2 only points and point deltas
// double; float3A is mirrored but Y/Z-swapped without the sign, giving (4, 6, 5).
struct DataCase {
  Kind kind;
  ku::float3 point, normal;
  ku::float4 tangent;
  ku::float3 velocity;
  ku::float4x4 matrix;
  ku::float3 dPoint, dNormal, dTangent;
  ku::quatf rotation;
  ku::float3 float3A;
};

const DataCase kDataCases[] = {
    {kScale2,
     {2, 4, 6},
     {4, 5, 6},
     {1, 2, 3, -1},
     {7, 8, 9},
     kScaledTranslation,
     {2, 4, 6},
     {4, 5, 6},
     {7, 8, 9},
     kQ,
     {4, 5, 6}},
    {kFlipX,
     {-1, 2, 3},
     {-4, 5, 6},
     {-1, 2, 3, -1},
     {-7, 8, 9},
     kMirrored,
     {-1, 2, 3},
     {-4, 5, 6},
     {-7, 8, 9},
     {0.1f, -0.2f, -0.3f, 0.9f},
     {-4, 5, 6}},
    {kFlipYZ,
     {1, 3, -2},
     {4, 6, -5},
     {1, 3, -2, -1},
     {7, 9, -8},
     kSwapped,
     {1, 3, -2},
     {4, 6, -5},
     {7, 9, -8},
     {0.1f, 0.3f, -0.2f, 0.9f},
     {4, 6, 5}},
    // The entity's own data stays, root or not.
    {kRotateX,
     {1, 2, 3},
     {4, 5, 6},
     {1, 2, 3, -1},
     {7, 8, 9},
     counting(),
     {1, 2, 3},
     {4, 5, 6},
     {7, 8, 9},
     kQ,
     {4, 5, 6}},
};

// resizeDiscard then a write to index 0, so the array holds exactly the one value under test.
template <class T>
void setOne(ku::AlignedArray<T>& array, const T& value) {
  array.resizeDiscard(1);
  array.mutableData()[0] = value;
}

TEST(ConverterValues, MeshData) {
  for (const DataCase& c : kDataCases) {
    // Prints the Kind as its enum number, 0 to 3.
    SCOPED_TRACE(c.kind);
    auto m = kv::Mesh::create();
    m->path = "/mesh";
    setOne(m->points, {1, 2, 3});
    setOne(m->normals, {4, 5, 6});
    setOne(m->tangents, {1, 2, 3, -1});
    setOne(m->velocities, {7, 8, 9});
    setOne(m->colors, {0.1f, 0.2f, 0.3f, 0.4f});
    setOne(m->uv3, {0.5f, 0.6f});
    setOne(m->indices, 0);
    auto bone = kv::BoneData::create();
    bone->bindPose = counting();
    m->bones.push_back(bone);
    auto frame = kv::BlendShapeFrameData::create();
    setOne(frame->points, {1, 2, 3});
    setOne(frame->normals, {4, 5, 6});
    setOne(frame->tangents, {7, 8, 9});
    m->blendShapes.push_back(kv::BlendShapeData::create());
    m->blendShapes[0]->frames.push_back(frame);
    m->bounds.center = {1, 2, 3};
    // With the local handles dropped, the checks below reach the bone and frame only through the
    // mesh's own vectors.
    frame.reset();
    bone.reset();

    converter(c.kind)->convert(*m);
    EXPECT_TRUE(same(m->points[0], c.point));
    EXPECT_TRUE(same(m->normals[0], c.normal));
    EXPECT_TRUE(same(m->tangents[0], c.tangent));
    EXPECT_TRUE(same(m->velocities[0], c.velocity));
    EXPECT_TRUE(same(m->bones[0]->bindPose, c.matrix));
    const auto& f = *m->blendShapes[0]->frames[0];
    EXPECT_TRUE(same(f.points[0], c.dPoint));
    EXPECT_TRUE(same(f.normals[0], c.dNormal));
    EXPECT_TRUE(same(f.tangents[0], c.dTangent));
    // Colours, UVs, topology and bounds are no vectors of the space.
    EXPECT_TRUE(same(m->colors[0], ku::float4{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_TRUE(same(m->uv3[0], ku::float2{0.5f, 0.6f}));
    EXPECT_EQ(m->indices[0], 0);
    EXPECT_TRUE(same(m->bounds.center, ku::float3{1, 2, 3}));
  }
}

// One DataCase drives four classes, Points, Curve, Camera and Light, each freshly created on a
// root path.
TEST(ConverterValues, PointsCurveCameraLightData) {
  for (const DataCase& c : kDataCases) {
    SCOPED_TRACE(c.kind);
    auto p = kv::Points::create();
    p->path = "/p";
    setOne(p->points, {1, 2, 3});
    setOne(p->rotations, kQ);
    setOne(p->pointsFloat3A, {4, 5, 6});
    setOne(p->pointsFloat4, {1, 2, 3, 4});
    setOne(p->pointsFloat3B, {7, 8, 9});
    converter(c.kind)->convert(*p);
    EXPECT_TRUE(same(p->points[0], c.point));
    EXPECT_TRUE(same(p->rotations[0], c.rotation));
    EXPECT_TRUE(same(p->pointsFloat3A[0], c.float3A));
    // pointsFloat4 and pointsFloat3B are expected as given under every converter.
    EXPECT_TRUE(same(p->pointsFloat4[0], ku::float4{1, 2, 3, 4}));
    EXPECT_TRUE(same(p->pointsFloat3B[0], ku::float3{7, 8, 9}));

    auto curve = kv::Curve::create();
    curve->path = "/c";
    auto spline = kv::CurveSpline::create();
    setOne(spline->points0, {1, 2, 3});
    setOne(spline->points1, {1, 2, 3});
    setOne(spline->points2, {1, 2, 3});
    // The null first spline must be skipped; the second spline's three point arrays each follow
    // c.point.
    curve->splines = {nullptr, spline};
    converter(c.kind)->convert(*curve);
    EXPECT_TRUE(same(spline->points0[0], c.point));
    EXPECT_TRUE(same(spline->points1[0], c.point));
    EXPECT_TRUE(same(spline->points2[0], c.point));

    auto camera = kv::Camera::create();
    camera->path = "/cam";
    camera->cameraFloat0 = 1;
    camera->cameraFloat1 = 2;
    camera->cameraFloat2 = 3;
    camera->cameraFloat3 = 4;
    camera->cameraMatrix0 = counting();
    converter(c.kind)->convert(*camera);
    EXPECT_TRUE(same(camera->cameraMatrix0, c.matrix));
    // The unset (all zero) matrix keeps every byte zero, so it is still not sent.
    camera->setupDataFlags();
    EXPECT_EQ(camera->cameraFlags & kv::Camera::kHasMatrix1, 0u);
    // Factor seen by the scaled camera and light floats: under kScale2 cameraFloat1 = 2 becomes 4
    // and cameraFloat2 = 3 becomes 6, while cameraFloat0 and cameraFloat3 stay.
    const float f = c.kind == kScale2 ? 2.0f : 1.0f;
    const float floats[] = {camera->cameraFloat0, camera->cameraFloat1, camera->cameraFloat2,
                            camera->cameraFloat3};
    const float want[] = {1, 2 * f, 3 * f, 4};
    EXPECT_TRUE(same(floats, want, 4));

    auto light = kv::Light::create();
    light->path = "/l";
    light->lightFloat0 = 1;
    light->lightFloat1 = 2;
    light->lightVector = {1, 2, 3, 4};
    converter(c.kind)->convert(*light);
    const float lightFloats[] = {light->lightFloat0, light->lightFloat1, light->lightFloat2};
    // lightFloat2 is never assigned and must come out unset under every converter; lightFloat1
    // scales like the camera's floats.
    const float wantLight[] = {1, 2 * f, U};
    EXPECT_TRUE(same(lightFloats, wantLight, 3));
    EXPECT_TRUE(same(light->lightVector, ku::float4{1, 2, 3, 4}));
  }
}

// One animation-key row: converter, the animation's entityType and path, the curve's name,
// dataType and flags, the value written to both keys and the expected value. Only the first
// components[dataType] entries are compared, so the trailing zeros in want go unchecked.
struct KeyCase {
  const char* why;
  Kind kind;
  int32_t entityType;
  const char* path;
  const char* name;
  int32_t dataType;
  uint32_t flags;
  ku::float4 value;
  ku::float4 want;
};

const ku::float4 kV = {1, 2, 3, 4};
const ku::float4 kQv = {0.1f, 0.2f, 0.3f, 0.9f};

// Flag bits as these rows use them: 0x1 lets the scale converter touch a curve, 0x2 lets the
// mirror, swap and rotate converters touch it, and 0x4 with 0x2 makes swap and rotate exchange y
// and z without the sign while the mirror leaves the curve alone. In these rows integers,
// rotations under scale and float2 under the mirror never change.
const KeyCase kKeyCases[] = {
    {"scale needs bit 0", kScale2, 1, "/a", "p", 4, 0x2, kV, kV},
    {"scaled float3", kScale2, 1, "/a", "p", 4, 0x3, kV, {2, 4, 6, 0}},
    {"scaled float", kScale2, 1, "/a", "p", 2, 0x1, kV, {2, 0, 0, 0}},
    {"scaled float2", kScale2, 1, "/a", "p", 3, 0x1, kV, {2, 4, 0, 0}},
    {"scaled float4, all four", kScale2, 1, "/a", "p", 5, 0x1, kV, {2, 4, 6, 8}},
    {"no unit on integers", kScale2, 1, "/a", "p", 1, 0x7, kV, {1, 0, 0, 0}},
    {"no unit on rotations", kScale2, 1, "/a", "p", 6, 0x7, kQv, kQv},
    {"mirror needs bit 1", kFlipX, 1, "/a", "p", 4, 0x1, kV, kV},
    {"mirror float3", kFlipX, 1, "/a", "p", 4, 0x2, kV, {-1, 2, 3, 0}},
    {"mirror skips swap-only curves", kFlipX, 1, "/a", "p", 4, 0x6, kV, kV},
    {"mirror float4", kFlipX, 1, "/a", "p", 5, 0x3, kV, {-1, 2, 3, 4}},
    {"mirror rotation",
     kFlipX,
     2,
     "/a",
     "Transform.rotation",
     6,
     0x2,
     kQv,
     {0.1f, -0.2f, -0.3f, 0.9f}},
    {"mirror leaves float2", kFlipX, 1, "/a", "p", 3, 0x2, kV, {1, 2, 0, 0}},
    {"Y/Z swap needs bit 1", kFlipYZ, 1, "/a", "p", 4, 0x1, kV, kV},
    {"Y/Z swap float3", kFlipYZ, 1, "/a/b", "p", 4, 0x2, kV, {1, 3, -2, 0}},
    {"Y/Z plain swap float3", kFlipYZ, 1, "/a/b", "p", 4, 0x6, kV, {1, 3, 2, 0}},
    {"Y/Z swap float4", kFlipYZ, 1, "/a", "p", 5, 0x2, kV, {1, 3, -2, 4}},
    {"Y/Z plain swap float4", kFlipYZ, 1, "/a", "p", 5, 0x6, kV, {1, 3, 2, 4}},
    {"Y/Z swap rotation of a transform",
     kFlipYZ,
     1,
     "/a",
     "Transform.rotation",
     6,
     0x2,
     kQv,
     {0.1f, 0.3f, -0.2f, 0.9f}},
    {"Y/Z swap turns a camera's rotation",
     kFlipYZ,
     2,
     "/a/b",
     "Transform.rotation",
     6,
     0x2,
     {0, 0, 0, 1},
     {-s, 0, 0, s}},
    {"Y/Z swap turns a light's rotation",
     kFlipYZ,
     3,
     "/a",
     "Transform.rotation",
     6,
     0x2,
     kQv,
     {s * -0.8f, s * 0.5f, s * 0.1f, s}},
    {"Y/Z swap: only the exact name turns",
     kFlipYZ,
     2,
     "/a",
     "Transform.rotation2",
     6,
     0x2,
     {0, 0, 0, 1},
     {0, 0, 0, 1}},
    {"rotate about X needs bit 1", kRotateX, 1, "/a", "p", 4, 0x1, kV, kV},
    {"rotate about X: root float3", kRotateX, 1, "/a", "p", 4, 0x2, kV, {1, 3, -2, 0}},
    {"rotate about X: root plain swap", kRotateX, 1, "/a", "p", 4, 0x6, kV, {1, 3, 2, 0}},
    {"rotate about X: root float4", kRotateX, 1, "/a", "p", 5, 0x2, kV, {1, 3, -2, 4}},
    {"rotate about X: q90 on the left",
     kRotateX,
     1,
     "/a",
     "Transform.rotation",
     6,
     0x2,
     kQv,
     {s * -0.8f, s * 0.5f, s * 0.1f, s}},
    {"rotate about X leaves a child", kRotateX, 1, "/a/b", "p", 4, 0x2, kV, kV},
};

TEST(ConverterValues, AnimationKeys) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.why);
    auto animation = kv::Animation::create();
    animation->entityType = c.entityType;
    animation->path = c.path;
    // Null entries sit beside the real curve and the real animation, so the converter must skip
    // them; the checked curve is curves[1].
    animation->curves = {nullptr, curveOf(c.dataType, c.flags, c.name, {c.value, c.value})};
    auto clip = kv::AnimationClip::create();
    clip->animations = {animation, nullptr};
    converter(c.kind)->convertAnimationClip(*clip);
    const kv::AnimationCurve& curve = *animation->curves[1];
    // Components per dataType 0 to 6: none, integer, float, float2, float3, float4, rotation.
    const int components[] = {0, 1, 1, 2, 3, 4, 4};
    for (size_t i = 0; i < 2; ++i) {
      const ku::float4 got = keyValue(curve, i);
      EXPECT_TRUE(same(&got.x, &c.want.x, components[c.dataType])) << "key " << i;
      // Key times must still read 0.5 and 1.5 after conversion.
      EXPECT_EQ(keyTime(curve, i), 0.5f + float(i));
    }
    // The byte size of the key block is unchanged: per key 4 bytes of time plus 4 per component,
    // e.g. two float3 keys take 2 × 16 = 32 bytes.
    EXPECT_EQ(curve.keys.size(), 2 * (4 + 4 * size_t(components[c.dataType])));
  }
}

// The Y/Z swap's curve rule needs the animation; a curve alone is left as it is.
TEST(ConverterValues, SwapYZLeavesALoneCurve) {
  // Inside an animation this float3 key (flags 0x3) would become (1, 3, −2), as the "Y/Z swap
  // float3" row shows; called directly on the curve it keeps (1, 2, 3).
  auto curve = curveOf(4, 0x3, "p", {kV});
  kv::FlipYZ_ZUpCorrector().convertAnimationCurve(*curve);
  EXPECT_TRUE(same(keyValue(*curve, 0), ku::float4{1, 2, 3, 0}));
}

// A curve of no type or an unknown type is carried unchanged.
TEST(ConverterValues, UntypedCurvesStay) {
  // 0 is no type, 7 lies past the last type the tables use (6) and −1 is negative; flags 0x7
  // enable every rule, so only the type can stop a change.
  for (int32_t type : {0, 7, -1}) {
    auto curve = kv::AnimationCurve::create();
    curve->dataType = type;
    curve->flags = 0x7;
    curve->keys.resizeDiscard(20);
    // Twenty non-zero bytes, compared below byte for byte and not as floats.
    std::memset(curve->keys.mutableData(), 0x3F, 20);
    auto animation = kv::Animation::create();
    // A root path, so the rotate converter's child rule is not what leaves the curve alone.
    animation->path = "/a";
    animation->entityType = 2;
    animation->curves = {curve};
    for (Kind kind : {kScale2, kFlipX, kFlipYZ, kRotateX})
      converter(kind)->convertAnimation(*animation);
    EXPECT_EQ(curve->dataType, type);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(curve->keys.data()), 20),
              std::string(20, '\x3F'));
  }
}

}  // namespace
}  // namespace kvtest
