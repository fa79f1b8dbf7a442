// The fused arithmetic of the AVX-512 geometry kernels, run at AVX width on processors with FMA
// (this one has no AVX-512): every fused step against the reference model, so the AVX-512
// build's arithmetic is checked here and only its 512-bit lanes and 14-bit estimates are not.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geometry_data.h"
#include "geometry_model.h"
#include "ku/types.h"

namespace ku::simd::avxfma {
// Kernels of the fused build at AVX width, called directly by these tests.
void mulVectors(const float4x4* m, const float3* src, float3* dst, int32_t n);
void mulPoints(const float4x4* m, const float3* src, float3* dst, int32_t n);
void generateNormals(float3* dst, const float3* points, const int32_t* indices,
                     int32_t numTriangles, int32_t numPoints);
void generateTangents(float4* dst, const float3* points, const float2* uvs, const float3* normals,
                      const int32_t* indices, int32_t numTriangles, int32_t numPoints);
}  // namespace ku::simd::avxfma

namespace {

using kutest::Mesh;
using kutest::sameFloat;
namespace fused = ku::simd::avxfma;

class FusedGeometry : public ::testing::Test {
protected:
  // Skips every test of the fixture unless the processor reports both AVX and FMA, since the fused
  // kernels execute those instructions.
  void SetUp() override {
    // Fills the feature data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx") || !__builtin_cpu_supports("fma"))
      GTEST_SKIP() << "fused geometry arithmetic skipped: processor without FMA";
  }
  // Eight lanes with fused steps and 12-bit estimates throughout; only the normals' unit-length
  // step stays rounded.
  const kutest::GeometryIsa model = kutest::fusedAtAvxWidth();
};

// Counts differing floats component by component, reading each T as consecutive floats starting at
// x; both vectors must be the same size, and two NaNs count as equal.
template <class T>
size_t countDifferent(const std::vector<T>& got, const std::vector<T>& want) {
  size_t bad = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const float* g = &got[i].x;
    const float* w = &want[i].x;
    for (size_t k = 0; k < sizeof(T) / sizeof(float); ++k) bad += !sameFloat(g[k], w[k]);
  }
  return bad;
}

TEST_F(FusedGeometry, TransformsMatchTheFusedModel) {
  // Fixed seed, so a failure reproduces.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> v(-100.0f, 100.0f);
  ku::float4x4 m;
  for (auto& row : m.m)
    for (float& x : row) x = v(rng) / 7.0f;
  // 1003 points make 125 whole blocks of 8 plus a tail of 3.
  std::vector<ku::float3> src(1003);
  for (auto& p : src) p = {v(rng), v(rng), v(rng)};
  // false runs mulVectors, which takes no translation; true runs mulPoints, whose model adds the
  // fourth row.
  for (bool points : {false, true}) {
    std::vector<ku::float3> dst(src.size());
    (points ? fused::mulPoints : fused::mulVectors)(&m, src.data(), dst.data(),
                                                    int32_t(src.size()));
    EXPECT_EQ(countDifferent(dst, kutest::modelTransform(model, m, src, points)), 0u) << points;
    // The model's fused steps are not the rounded ones: the comparison tells them apart.
    EXPECT_GT(countDifferent(dst, kutest::modelTransform(kutest::geometryIsa(kutest::Isa::avx), m,
                                                         src, points)),
              0u);
  }
}

TEST_F(FusedGeometry, NormalsAndTangentsMatchTheFusedModel) {
  // At 8 lanes these counts give all singles, one whole block, a block plus 5 singles, and 87
  // blocks plus 4 singles; the tangent model accumulates differently inside and outside blocks.
  for (int32_t triangles : {5, 8, 13, 700}) {
    // 333 points leave a tail of 5 past whole 8-lane blocks; the seed changes with the triangle
    // count.
    const Mesh mesh = kutest::randomMesh(333, triangles, uint32_t(triangles));
    std::vector<ku::float3> normals(mesh.points.size());
    fused::generateNormals(normals.data(), mesh.points.data(), mesh.indices.data(), triangles,
                           mesh.numPoints());
    EXPECT_EQ(countDifferent(normals, kutest::modelNormals(model, mesh.points, mesh.indices)), 0u)
        << triangles;
    std::vector<ku::float4> tangents(mesh.points.size());
    fused::generateTangents(tangents.data(), mesh.points.data(), mesh.uvs.data(),
                            mesh.normals.data(), mesh.indices.data(), triangles, mesh.numPoints());
    EXPECT_EQ(countDifferent(tangents, kutest::modelTangents(model, mesh.points, mesh.uvs,
                                                             mesh.normals, mesh.indices)),
              0u)
        << triangles;
  }
}

}  // namespace
