#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry_data.h"
#include "geometry_model.h"
#include "isa_param.h"
#include "ku/simd/kernels.h"

namespace {

using ku::float2;
using ku::float3;
using ku::float4;
using kutest::Guarded;
using kutest::Mesh;
using kutest::nearUlps;
using kutest::sameFloat;

std::vector<float4> tangentsOf(kutest::Isa isa, const Mesh& m) {
  std::vector<float4> dst(m.points.size(), float4{-7, -7, -7, -7});
  KU_CALL(isa, generateTangents, dst.data(), m.points.data(), m.uvs.data(), m.normals.data(),
          m.indices.data(), m.numTriangles(), m.numPoints());
  return dst;
}

void expectSame(const float4* got, const std::vector<float4>& want, const char* what) {
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_TRUE(sameFloat(got[i].x, want[i].x) && sameFloat(got[i].y, want[i].y) &&
                sameFloat(got[i].z, want[i].z) && sameFloat(got[i].w, want[i].w))
        << what << " point " << i << " of " << want.size() << ": (" << got[i].x << ", " << got[i].y
        << ", " << got[i].z << ", " << got[i].w << ") instead of (" << want[i].x << ", "
        << want[i].y << ", " << want[i].z << ", " << want[i].w << ")";
  }
}

bool finite4(const float4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// The unit right triangle with texture coordinates equal to its x and y.
Mesh unitTriangle() {
  return Mesh{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
              {{0, 0}, {1, 0}, {0, 1}},
              {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
              {0, 1, 2}};
}

class Tangents : public kutest::IsaTest {};

TEST_P(Tangents, MatchesModelForBlockAndTailCountsWithoutTouchingOutsideTheArrays) {
  const auto isaModel = kutest::geometryIsa(isa());
  struct Size {
    int32_t points, triangles;
  };
  for (const Size s : {Size{1, 1}, Size{3, 2}, Size{6, 4}, Size{7, 5}, Size{20, 13}, Size{16, 16},
                       Size{17, 33}, Size{40, 100}, Size{333, 700}}) {
    Mesh mesh = kutest::randomMesh(s.points, s.triangles, uint32_t(s.points * 7 + s.triangles));
    mesh.indices.insert(mesh.indices.begin() + 3, {0, s.points, 0});  // skipped: index out of range
    mesh.indices.insert(mesh.indices.end(),
                        {s.points - 1, 0, s.points / 2});  // the last point, read last
    auto points = kutest::guardedCopy(mesh.points);
    auto uvs = kutest::guardedCopy(mesh.uvs);
    auto normals = kutest::guardedCopy(mesh.normals);
    auto indices = kutest::guardedCopy(mesh.indices);
    const auto want =
        kutest::modelTangents(isaModel, mesh.points, mesh.uvs, mesh.normals, mesh.indices);
    for (auto side : {Guarded<float4>::Side::after, Guarded<float4>::Side::before}) {
      Guarded<float4> dst{mesh.points.size(), side};
      KU_CALL(isa(), generateTangents, dst.data(), points->data(), uvs->data(), normals->data(),
              indices->data(), mesh.numTriangles(), s.points);
      expectSame(dst.data(), want, "random mesh");
    }
  }
}

struct FallbackCase {
  float3 normal;
  float4 want;  // 1 stands for "within a few ulp of 1"; other components exact
};

TEST_P(Tangents, WithoutTrianglesEveryPointGetsTheFrameOfItsNormal) {
  const FallbackCase cases[] = {
      {{0, 0, 1}, {1, 0, 0, 1}},
      {{0, 0, -1}, {1, 0, 0, -1}},
      {{0, 1, 0}, {1, 0, 0, -1}},
      {{1, 0, 0}, {0, 1, 0, 1}},
      {{0.6f, 0.8f, 0}, {0, 0, 1, 1}},
      {{0.8f, 0.6f, 0},
       {0, 0, 1, -1}},  // second vector equal to the first axis: the sign is rounding's
  };
  // Enough points for a block and a tail in every implementation.
  Mesh mesh;
  for (int copy = 0; copy < 4; ++copy) {
    for (const auto& c : cases) {
      mesh.points.push_back({0, 0, 0});
      mesh.uvs.push_back({0, 0});
      mesh.normals.push_back(c.normal);
    }
  }
  const auto got = tangentsOf(isa(), mesh);
  for (size_t i = 0; i < got.size(); ++i) {
    const FallbackCase& c = cases[i % std::size(cases)];
    const float g[3] = {got[i].x, got[i].y, got[i].z}, w[3] = {c.want.x, c.want.y, c.want.z};
    for (int k = 0; k < 3; ++k) {
      if (w[k] == 0)
        EXPECT_EQ(g[k], 0.0f) << "point " << i << " component " << k;
      else
        EXPECT_TRUE(nearUlps(g[k], w[k])) << "point " << i << " component " << k << ": " << g[k];
    }
    EXPECT_EQ(got[i].w, c.want.w) << "point " << i;
  }
}

TEST_P(Tangents, TangentFollowsGrowingUAndTheSignFollowsMirroring) {
  Mesh mesh = unitTriangle();
  for (const auto& t : tangentsOf(isa(), mesh)) {
    EXPECT_TRUE(nearUlps(t.x, 1.0f)) << t.x;
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.z, 0.0f);
    EXPECT_EQ(t.w, 1.0f);
  }
  mesh.uvs[1] = {-1, 0};  // mirrored u
  for (const auto& t : tangentsOf(isa(), mesh)) {
    EXPECT_TRUE(nearUlps(t.x, -1.0f)) << t.x;
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.z, 0.0f);
    EXPECT_EQ(t.w, -1.0f);
  }
  // A normal of length 2 is used as given: the tangent sum (1, 0, 1) leaves (1, 0, -3).
  mesh = unitTriangle();
  mesh.points[1] = {1, 0, 1};
  mesh.normals.assign(3, float3{0, 0, 2});
  const float4 t = tangentsOf(isa(), mesh)[0];
  EXPECT_NEAR(t.x, 1 / std::sqrt(10.0f), 1e-6f);
  EXPECT_EQ(t.y, 0.0f);
  EXPECT_NEAR(t.z, -3 / std::sqrt(10.0f), 1e-6f);
  // A zero normal: the sign test has nothing to go by.
  mesh = unitTriangle();
  mesh.normals[0] = {0, 0, 0};
  EXPECT_EQ(tangentsOf(isa(), mesh)[0].w, -1.0f);
}

TEST_P(Tangents, ThinTrianglesGiveFiniteTangents) {
  // Needles whose thin corners round their cosine past 1 (the model confirms some do): the
  // clamp gives those corners angle 0 instead of NaN, so the points keep their tangents. Fused
  // arithmetic rounds past 1 far more rarely, hence the thinner needles after the first 40.
  const auto isaModel = kutest::geometryIsa(isa());
  Mesh mesh;
  int beyondOne = 0;
  for (int i = 0; i < 200; ++i) {
    const float a = 0.37f * float(i), h = (i < 40 ? 3e-5f : 1e-6f) * float(1 + i % 5);
    const float3 p0{std::cos(a) * 3, std::sin(a) * 3, 0.5f * float(i)},
        p1{p0.x + 2.5f, p0.y - 1.25f, p0.z + 0.7f};
    const float3 p2{0.5f * (p0.x + p1.x), 0.5f * (p0.y + p1.y) + h, 0.5f * (p0.z + p1.z)};
    const int32_t base = mesh.numPoints();
    mesh.points.insert(mesh.points.end(), {p0, p1, p2});
    mesh.uvs.insert(mesh.uvs.end(), {float2{0, 0}, float2{1, 0}, float2{0.5f, 0.5f}});
    mesh.normals.insert(mesh.normals.end(), 3, float3{0, 0, 1});
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
    for (int c = 0; c < 2; ++c) {
      const float cosine =
          kutest::modelCornerCosine(isaModel, mesh.points[base + c], mesh.points[base + 1 - c], p2);
      beyondOne += std::fabs(cosine) > 1.0f;
    }
  }
  ASSERT_GT(beyondOne, 0) << "no corner is thin enough to show the fault";
  const auto got = tangentsOf(isa(), mesh);
  for (size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(finite4(got[k])) << "point " << k;
  expectSame(got.data(),
             kutest::modelTangents(isaModel, mesh.points, mesh.uvs, mesh.normals, mesh.indices),
             "needles");
}

TEST_P(Tangents, DegenerateAndSkippedTrianglesAddNothing) {
  const Mesh plain = unitTriangle();
  const auto want = tangentsOf(isa(), plain);
  // A repeated corner (zero-length edges, NaN angles) and indices outside the points change
  // nothing that the good triangle gives.
  Mesh mesh = plain;
  mesh.indices = {0, 0, 1, 0, 1, 2, 1, 2, -1, 2, 3, 0};
  const auto got = tangentsOf(isa(), mesh);
  expectSame(got.data(), want, "good triangle only");
  // A point used only by a triangle with coinciding texture coordinates gets its normal's frame.
  Mesh flat = plain;
  flat.uvs.assign(3, float2{0.5f, 0.5f});
  for (const auto& t : tangentsOf(isa(), flat)) {
    EXPECT_TRUE(nearUlps(t.x, 1.0f));
    EXPECT_EQ(t.w, 1.0f);
  }
  // No points: nothing is read or written.
  const int32_t tri[3] = {0, 0, 0};
  for (int32_t np : {0, -2})
    KU_CALL(isa(), generateTangents, nullptr, nullptr, nullptr, nullptr, tri, 1, np);
}

KU_INSTANTIATE_ISA(Tangents);

TEST(TangentsImplementations, Sse41AndAvxAgreeBitForBit) {
  if (!kutest::canRun(kutest::Isa::avx))
    GTEST_SKIP() << "AVX implementation skipped: processor level too low";
  const Mesh mesh = kutest::randomMesh(2001, 5003, 23);
  const auto avx = tangentsOf(kutest::Isa::avx, mesh);
  expectSame(avx.data(), tangentsOf(kutest::Isa::sse41, mesh), "AVX against SSE4.1");
}

}  // namespace
