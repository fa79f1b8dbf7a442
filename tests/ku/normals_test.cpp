/*
 * Checks the normal-generation kernel for each instruction set against a reference model and
 * against fixed geometric cases. Inputs and outputs live in guarded buffers, so a read or write
 * outside the arrays fails the test. The cases cover triangles with an out-of-range index, which
 * must change nothing, and the sign set by winding. They also check that unused or cancelled
 * points come out NaN, that normals are weighted by area, that degenerate and NaN triangles behave
 * as listed, and that the output may overwrite the positions. A final test holds the SSE4.1 and
 * AVX results equal bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry_data.h"
#include "geometry_model.h"
#include "isa_param.h"
#include "ku/simd/kernels.h"

namespace {

using ku::float3;
using kutest::Guarded;
using kutest::Mesh;
using kutest::sameFloat;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float3> normalsOf(kutest::Isa isa, const std::vector<float3>& points,
                              const std::vector<int32_t>& indices) {
  // Every point starts at -7, so any point the kernel fails to write is exposed, including points
  // expected to become NaN.
  std::vector<float3> dst(points.size(), float3{-7, -7, -7});
  KU_CALL(isa, generateNormals, dst.data(), points.data(), indices.data(),
          int32_t(indices.size() / 3), int32_t(points.size()));
  return dst;
}

void expectSame(const float3* got, const std::vector<float3>& want, const char* what) {
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_TRUE(sameFloat(got[i].x, want[i].x) && sameFloat(got[i].y, want[i].y) &&
                sameFloat(got[i].z, want[i].z))
        << what << " point " << i << " of " << want.size() << ": (" << got[i].x << ", " << got[i].y
        << ", " << got[i].z << ") instead of (" << want[i].x << ", " << want[i].y << ", "
        << want[i].z << ")";
  }
}

bool isNaN3(const float3& v) { return std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z); }

class Normals : public kutest::IsaTest {};

TEST_P(Normals, MatchesModelForBlockAndTailCountsWithoutTouchingOutsideTheArrays) {
  const auto isaModel = kutest::geometryIsa(isa());
  struct Size {
    int32_t points, triangles;
  };
  for (const Size s : {Size{1, 1}, Size{3, 2}, Size{5, 4}, Size{7, 5}, Size{20, 13}, Size{16, 16},
                       Size{17, 33}, Size{40, 100}, Size{333, 700}}) {
    Mesh mesh = kutest::randomMesh(s.points, s.triangles, uint32_t(s.points * 31 + s.triangles));
    // The extra triangle reads the last point and is processed last, which is why s.triangles + 1
    // is passed.
    mesh.indices.insert(mesh.indices.end(),
                        {s.points - 1, 0, s.points / 2});  // the last point, read last
    auto points = kutest::guardedCopy(mesh.points);
    auto indices = kutest::guardedCopy(mesh.indices);
    const auto want = kutest::modelNormals(isaModel, mesh.points, mesh.indices);
    // A guard on each side of the output catches writes before its start as well as past its end.
    for (auto side : {Guarded<float3>::Side::after, Guarded<float3>::Side::before}) {
      Guarded<float3> dst{mesh.points.size(), side};
      KU_CALL(isa(), generateNormals, dst.data(), points->data(), indices->data(), s.triangles + 1,
              s.points);
      expectSame(dst.data(), want, "random mesh");
    }
  }
}

TEST_P(Normals, TrianglesWithAnIndexOutsideThePointsAreSkipped) {
  const Mesh mesh = kutest::randomMesh(30, 25, 3);
  const auto want = normalsOf(isa(), mesh.points, mesh.indices);
  // Bad triangles in block and tail positions, each with one index out of range.
  const int32_t bad[][3] = {{0, 1, 30},
                            {-1, 2, 3},
                            {4, std::numeric_limits<int32_t>::max(), 5},
                            {6, 7, std::numeric_limits<int32_t>::min()},
                            {31, 31, 31}};
  std::vector<int32_t> withBad;
  for (int32_t t = 0; t < mesh.numTriangles(); ++t) {
    withBad.insert(withBad.end(), &mesh.indices[3 * t], &mesh.indices[3 * t] + 3);
    // A bad triangle follows every fourth triangle from t = 1, with t % 5 choosing which one. The
    // result must equal the normals of the clean mesh.
    if (t % 4 == 1) withBad.insert(withBad.end(), bad[t % 5], bad[t % 5] + 3);
  }
  withBad.insert(withBad.end(), bad[4], bad[4] + 3);  // and the very last triangle
  auto indices = kutest::guardedCopy(withBad);
  auto points = kutest::guardedCopy(mesh.points);
  Guarded<float3> dst{mesh.points.size()};
  KU_CALL(isa(), generateNormals, dst.data(), points->data(), indices->data(),
          int32_t(withBad.size() / 3), 30);
  expectSame(dst.data(), want, "with skipped triangles");
}

TEST_P(Normals, OneTriangleItsWindingAndUnusedPoints) {
  const std::vector<float3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
  const auto up = normalsOf(isa(), points, {0, 1, 2});
  const auto down = normalsOf(isa(), points, {0, 2, 1});
  for (int k = 0; k < 3; ++k) {
    // (0, 1, 2) turns counter-clockwise seen from +z: the cross product of (1,0,0) and (0,1,0) is
    // (0,0,1).
    EXPECT_EQ(up[k].x, 0.0f);
    EXPECT_EQ(up[k].y, 0.0f);
    EXPECT_TRUE(kutest::nearUlps(up[k].z, 1.0f)) << up[k].z;
    EXPECT_TRUE(kutest::nearUlps(down[k].z, -1.0f)) << down[k].z;
  }
  EXPECT_TRUE(isNaN3(up[3])) << "a point no triangle uses has no normal";
  // Opposite windings over the same points cancel; no triangles at all leave every point NaN.
  for (const auto& n : normalsOf(isa(), points, {0, 1, 2, 0, 2, 1})) EXPECT_TRUE(isNaN3(n));
  for (const auto& n : normalsOf(isa(), points, {})) EXPECT_TRUE(isNaN3(n));
}

TEST_P(Normals, AreaWeightingRepeatedCornersAndNaNCoordinates) {
  // Triangle 1 (area 1/2, face vector +z) and triangle 2 (twice the area, +y) share point 0.
  const std::vector<float3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}};
  // Worked example: the cross products are (0,0,1) and (0,2,0), so point 0 sums to (0,2,1), of
  // length √5, which gives (0, 2/√5, 1/√5).
  const auto n = normalsOf(isa(), points, {0, 1, 2, 0, 3, 4});
  EXPECT_EQ(n[0].x, 0.0f);
  EXPECT_NEAR(n[0].y, 2.0f / std::sqrt(5.0f), 1e-6f);
  EXPECT_NEAR(n[0].z, 1.0f / std::sqrt(5.0f), 1e-6f);
  // Repeated corners (k, k, j) and (k, j, k) add exactly nothing.
  const auto plain = normalsOf(isa(), points, {0, 1, 2});
  const auto repeated = normalsOf(isa(), points, {1, 1, 4, 0, 1, 2, 2, 4, 2});
  expectSame(repeated.data(), {plain[0], plain[1], plain[2]}, "repeated corners");
  // A NaN coordinate spoils all three corners of every triangle using it, and nothing else.
  std::vector<float3> spoiled = points;
  spoiled[3].y = kNaN;
  // Point 1 lies in both triangles, so it turns NaN; point 0 lies only in the clean triangle and
  // keeps plain[0].
  const auto s = normalsOf(isa(), spoiled, {0, 1, 2, 1, 3, 4});
  EXPECT_TRUE(isNaN3(s[1]) && isNaN3(s[3]) && isNaN3(s[4]));
  expectSame(&s[0], {plain[0]}, "untouched by the NaN");
}

TEST_P(Normals, DestinationMayBeThePositionsAndNoPointsWritesNothing) {
  const Mesh mesh = kutest::randomMesh(45, 60, 8);
  const auto want = normalsOf(isa(), mesh.points, mesh.indices);
  std::vector<float3> inPlace = mesh.points;
  // The normals overwrite the positions they are computed from, yet they must match the
  // separate-output result.
  KU_CALL(isa(), generateNormals, inPlace.data(), inPlace.data(), mesh.indices.data(),
          mesh.numTriangles(), 45);
  expectSame(inPlace.data(), want, "in place");
  // With no points every index is out of range: nothing is read from the points or written.
  const int32_t tri[3] = {0, 0, 0};
  // Null arrays would fault on any access, so the call must neither read nor write when the point
  // count is 0 or negative.
  for (int32_t np : {0, -3}) KU_CALL(isa(), generateNormals, nullptr, nullptr, tri, 1, np);
}

KU_INSTANTIATE_ISA(Normals);

TEST(NormalsImplementations, Sse41AndAvxAgreeBitForBit) {
  if (!kutest::canRun(kutest::Isa::avx))
    GTEST_SKIP() << "AVX implementation skipped: processor level too low";
  const Mesh mesh = kutest::randomMesh(2001, 5003, 17);
  const auto avx = normalsOf(kutest::Isa::avx, mesh.points, mesh.indices);
  // A large mesh gives many block and tail positions on which the two builds must agree exactly.
  expectSame(avx.data(), normalsOf(kutest::Isa::sse41, mesh.points, mesh.indices),
             "AVX against SSE4.1");
}

}  // namespace
