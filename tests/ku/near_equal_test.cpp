#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "float_bits.h"
#include "guarded.h"
#include "isa_param.h"
#include "ku/ku.h"

namespace {

using kutest::Guarded;
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

class NearEqual : public kutest::IsaTest {};

// One pair of values and a tolerance, and whether that position counts as a difference.
struct PairCase {
  const char* what;
  float a, b, eps;
  bool differs;
};

const PairCase kPairs[] = {
    {"difference below eps", 0.5f, 0.5f + 0.00005f, 0.0001f, false},
    {"difference exactly eps", 0.0001f, 0.0f, 0.0001f, true},
    {"difference above eps", 1.0f, 1.001f, 0.0001f, true},
    {"+0 against -0, eps 0", 0.0f, -0.0f, 0.0f, true},
    {"equal values, eps 0", 3.0f, 3.0f, 0.0f, true},
    {"equal values, negative eps", 3.0f, 3.0f, -1.0f, true},
    {"NaN eps hides a difference", 1.0f, 5.0f, kNaN, false},
    {"NaN in a", kNaN, 1.0f, 0.0001f, false},
    {"NaN in b", 1.0f, kNaN, 0.0f, false},
    {"same infinity", kInf, kInf, 0.0f, false},
    {"opposite infinities, eps +inf", kInf, -kInf, kInf, true},
    {"infinity against finite, eps +inf", -kInf, 1.0f, kInf, true},
    {"finite difference overflowing", FLT_MAX, -FLT_MAX, 1e38f, true},
    {"huge eps", 1.0f, 2.0f, kInf, false},
};

// Every case at every position of arrays of many lengths: covers the blocks, the values
// after them, and (with the guard page after both arrays) reads past the count.
TEST_P(NearEqual, EachPairAtEveryPosition) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
  for (const PairCase& c : kPairs) {
    for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 31, 32, 33, 40}) {
      Guarded<float> a{size_t(n)}, b{size_t(n)};
      for (int k = 0; k < n; ++k) {
        for (int i = 0; i < n; ++i) a[i] = b[i] = (c.eps > 0 && c.eps < kInf) ? dist(rng) : kNaN;
        a[k] = c.a;
        b[k] = c.b;
        EXPECT_EQ(KU_CALL(isa(), nearEqual, a.data(), b.data(), n, c.eps), !c.differs)
            << c.what << " n=" << n << " at " << k;
      }
    }
  }
}

TEST_P(NearEqual, AgreesWithTheRuleOnRandomArrays) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const int n = int(rng() % 1100);
    Guarded<float> a{size_t(n)}, b{size_t(n)};
    bool expected = true;
    for (int i = 0; i < n; ++i) {
      a[i] = kutest::awkwardValue(rng);
      // Mostly tiny perturbations, so that most arrays are near-equal over long stretches.
      b[i] = (rng() % 256 == 0) ? kutest::awkwardValue(rng)
                                : a[i] + float(int(rng() % 3) - 1) * 0.00004f;
      const float d = std::fabs(a[i] - b[i]);
      if (0.0001f <= d) expected = false;
    }
    EXPECT_EQ(KU_CALL(isa(), nearEqual, a.data(), b.data(), n, 0.0001f), expected) << n;
  }
}

// A difference ends the work: in a block, the next blocks are not read; in the values after
// the blocks, the next value is not read. The arrays end right after the difference's block
// (or the difference itself), with the count claiming more.
TEST_P(NearEqual, StopsAtTheBlockOrValueThatDiffers) {
  const int w = kutest::lanes(isa());
  {
    Guarded<float> a{size_t(w)}, b{size_t(w)};
    for (int i = 0; i < w; ++i) a[i] = b[i] = 1.0f;
    b[w - 1] = 2.0f;
    EXPECT_FALSE(KU_CALL(isa(), nearEqual, a.data(), b.data(), 4 * w, 0.0001f));
  }
  {
    Guarded<float> a{size_t(w + 1)}, b{size_t(w + 1)};
    for (int i = 0; i <= w; ++i) a[i] = b[i] = 1.0f;
    b[w] = 2.0f;
    EXPECT_FALSE(KU_CALL(isa(), nearEqual, a.data(), b.data(), w + 3, 0.0001f));
  }
}

TEST_P(NearEqual, EmptyOrNegativeCountIsEqualWithoutReading) {
  EXPECT_TRUE(KU_CALL(isa(), nearEqual, nullptr, nullptr, 0, 0.0f));
  EXPECT_TRUE(KU_CALL(isa(), nearEqual, nullptr, nullptr, -7, 0.0f));
}

TEST_P(NearEqual, SameArrayIsEqualForPositiveEps) {
  std::mt19937 rng(5);
  std::vector<float> a(77);
  for (float& f : a) f = kutest::awkwardValue(rng);
  EXPECT_TRUE(KU_CALL(isa(), nearEqual, a.data(), a.data(), 77, 1e-30f));
  EXPECT_TRUE(KU_CALL(isa(), nearEqual, a.data(), a.data() + 1, 0, 1e-30f));
}

KU_INSTANTIATE_ISA(NearEqual);

TEST(NearEqualFront, AnyComponentOfAnyVectorCounts) {
  for (int comp = 0; comp < 4; ++comp) {
    for (int v = 0; v < 5; ++v) {
      ku::float4 a4[5] = {}, b4[5] = {};
      ku::float3 a3[5] = {}, b3[5] = {};
      ku::float2 a2[5] = {}, b2[5] = {};
      (&b4[v].x)[comp] = 1.0f;
      EXPECT_FALSE(ku::nearEqual(a4, b4, 5, 0.0001f)) << v << comp;
      EXPECT_TRUE(ku::nearEqual(a4, b4, v, 0.0001f)) << "only vectors before the count";
      if (comp < 3) {
        (&b3[v].x)[comp] = 1.0f;
        EXPECT_FALSE(ku::nearEqual(a3, b3, 5, 0.0001f)) << v << comp;
        EXPECT_TRUE(ku::nearEqual(a3, b3, v, 0.0001f));
      }
      if (comp < 2) {
        (&b2[v].x)[comp] = 1.0f;
        EXPECT_FALSE(ku::nearEqual(a2, b2, 5, 0.0001f)) << v << comp;
        EXPECT_TRUE(ku::nearEqual(a2, b2, v, 0.0001f));
      }
    }
  }
}

}  // namespace
