// World-space transforms of positions and normals against a double-precision reference,
// on arrays small enough for the calling thread and large enough for the workers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/bridge/scene/SceneFixtures.h"
#include "bridge/scene/ZelkModelUtils.h"

namespace {

using namespace scene_fixtures;

std::vector<float> randomFloats(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-50.0f, 50.0f);
  std::vector<float> v(n);
  for (float& f : v) f = dist(rng);
  return v;
}

// The definitions evaluated one vertex at a time in the order they are written, in
// precision T: double for the accuracy reference; float for the exact bits every faster path
// (vector lanes, worker threads) must reproduce.
template <class T>
std::vector<T> referenceVertices(const std::vector<float>& p, const Transform& f) {
  T m[16];
  for (int i = 0; i < 16; ++i) m[i] = f[i];
  std::vector<T> r(p.size(), T(0));
  for (std::size_t k = 0; k + 2 < p.size(); k += 3) {
    for (int row = 0; row < 3; ++row) {
      r[k + row] = m[row] * p[k] + m[4 + row] * p[k + 1] + m[8 + row] * p[k + 2] + m[12 + row];
    }
  }
  return r;
}

template <class T>
std::vector<T> referenceNormals(const std::vector<float>& n, const Transform& f) {
  T m[16];
  for (int i = 0; i < 16; ++i) m[i] = f[i];
  const T c[3][3] = {
      {m[5] * m[10] - m[9] * m[6], m[2] * m[9] - m[1] * m[10], m[1] * m[6] - m[2] * m[5]},
      {m[8] * m[6] - m[4] * m[10], m[0] * m[10] - m[2] * m[8], m[2] * m[4] - m[0] * m[6]},
      {m[4] * m[9] - m[8] * m[5], m[1] * m[8] - m[0] * m[9], m[0] * m[5] - m[1] * m[4]}};
  std::vector<T> r(n.size(), T(0));
  for (std::size_t k = 0; k + 2 < n.size(); k += 3) {
    T v[3];
    for (int row = 0; row < 3; ++row) {
      v[row] = c[row][0] * n[k] + c[row][1] * n[k + 1] + c[row][2] * n[k + 2];
    }
    const T length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int row = 0; row < 3; ++row) r[k + row] = length != T(0) ? v[row] / length : v[row];
  }
  return r;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

struct MatrixCase {
  const char* name;
  Transform m;
};

Transform general() {
  // Rotation, non-uniform scale, shear and translation together.
  return {0.8f, 0.3f, -0.2f, 0, -0.4f, 1.7f, 0.5f, 0, 0.25f, -0.6f, 2.5f, 0, 12.5f, -3, 7, 1};
}

Transform mirrorX() {
  Transform t = kIdentityTransform;
  t[0] = -1;
  return t;
}

Transform shear() {
  Transform t = kIdentityTransform;
  t[4] = 0.5f;
  return t;
}

const MatrixCase kMatrices[] = {
    {"identity", kIdentityTransform},
    {"translation", translation(10, -2, 3.5f)},
    {"rotation", rotationZ90(3)},
    {"mirror", mirrorX()},
    {"shear", shear()},
    {"general", general()},
};

// Sizes: empty, one vertex, a partial triple left over, a group of four vertices and one
// more, and enough vertices for the workers.
const std::size_t kSizes[] = {0, 3, 7, 16, 3 * 70001 + 2};

class WorldTransform : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(WorldTransform, MatchesDoubleReferenceAtEverySize) {
  const Transform& m = GetParam().m;
  for (std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::vector<float> points = randomFloats(size, 1);
    const std::vector<float> vertices = ZelkModelUtils::calcWorldVertex(points, m);
    const std::vector<double> expectedVertices = referenceVertices<double>(points, m);
    ASSERT_EQ(vertices.size(), size);
    for (std::size_t i = 0; i < size; ++i) {
      // Four rounded products and sums of magnitudes up to ~200.
      ASSERT_NEAR(vertices[i], expectedVertices[i], 1e-4) << "float " << i;
    }

    const std::vector<float> normalsIn = randomFloats(size, 2);
    const std::vector<float> normals = ZelkModelUtils::calcWorldNormal(normalsIn, m);
    const std::vector<double> expectedNormals = referenceNormals<double>(normalsIn, m);
    ASSERT_EQ(normals.size(), size);
    for (std::size_t i = 0; i < size; ++i) {
      ASSERT_NEAR(normals[i], expectedNormals[i], 1e-6) << "float " << i;
    }
    EXPECT_TRUE(sameBits(vertices, referenceVertices<float>(points, m)));
    EXPECT_TRUE(sameBits(normals, referenceNormals<float>(normalsIn, m)));
    // A float after the last whole triple belongs to no vertex.
    if (size % 3 != 0) {
      EXPECT_EQ(vertices.back(), 0.0f);
      EXPECT_EQ(normals.back(), 0.0f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Matrices, WorldTransform, ::testing::ValuesIn(kMatrices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorldNormal, KnownDirectionsUnderScaleAndMirror) {
  EXPECT_EQ(ZelkModelUtils::calcWorldNormal({0, 0, 1}, scaling(2)), (std::vector<float>{0, 0, 1}));
  // The cofactors carry the determinant's sign: a mirror reverses normals relative to the
  // inverse transpose, which would give (-1, 0, 0) and (0, 1, 0).
  EXPECT_EQ(ZelkModelUtils::calcWorldNormal({1, 0, 0, 0, 1, 0}, mirrorX()),
            (std::vector<float>{1, 0, 0, 0, -1, 0}));
}

TEST(WorldNormal, ZeroLengthStaysZeroAndNaNPropagates) {
  Transform collapsed{};  // the all-zero matrix: every cofactor is 0
  EXPECT_EQ(ZelkModelUtils::calcWorldNormal({0, 0, 1}, collapsed), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(ZelkModelUtils::calcWorldNormal({0, 0, 0}, scaling(2)), (std::vector<float>{0, 0, 0}));

  // A NaN length still divides, so even the finite component becomes NaN: one vertex
  // (scalar path) and four (vector path).
  Transform poisoned = kIdentityTransform;
  poisoned[0] = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t vertices : {1, 4}) {
    std::vector<float> in;
    for (std::size_t v = 0; v < vertices; ++v) in.insert(in.end(), {0, 0, 1});
    for (float f : ZelkModelUtils::calcWorldNormal(in, poisoned)) EXPECT_TRUE(std::isnan(f));
  }
}

TEST(WorldVertex, BufferFormWritesOnlyItsCount) {
  const std::vector<float> in{1, 2, 3, 4, 5, 6};
  std::vector<float> out(8, -1.0f);
  ZelkModelUtils::calcWorldVertex(in.data(), 4, translation(1, 1, 1), out.data());
  // One whole vertex, one float of no vertex, and nothing beyond the count.
  EXPECT_EQ(out, (std::vector<float>{2, 3, 4, 0, -1, -1, -1, -1}));
}

}  // namespace
