#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "float_bits.h"
#include "guarded.h"
#include "isa_param.h"
#include "ku/ku.h"
#include "unit_length_model.h"

namespace {

using kutest::Arithmetic;
using kutest::bits;
using kutest::fromBits;
using kutest::Guarded;
using kutest::Isa;
const float kNaN = std::nanf("");
constexpr float kInf = std::numeric_limits<float>::infinity();

// Which kernel of the family a case runs; all take (dst, a, b, n vectors, t).
enum class Op { normalize, lerpNormalize3, lerpNormalize4 };
int components(Op op) { return op == Op::lerpNormalize4 ? 4 : 3; }

void runOp(Isa isa, Op op, float* dst, const float* a, const float* b, int n, float t) {
  switch (op) {
    case Op::normalize:  // in place: dst holds a's values first
      if (dst != a && n > 0) std::memmove(dst, a, size_t(n) * 12);
      KU_CALL(isa, normalize, (ku::float3*)dst, n);
      break;
    case Op::lerpNormalize3:
      KU_CALL(isa, lerpNormalizeFloat3, (ku::float3*)dst, (const ku::float3*)a,
              (const ku::float3*)b, n, t);
      break;
    case Op::lerpNormalize4:
      KU_CALL(isa, lerpNormalizeFloat4, (ku::float4*)dst, (const ku::float4*)a,
              (const ku::float4*)b, n, t);
      break;
  }
}

// The kernel as the implementation computes it: vectors in whole blocks use the block
// arithmetic, the rest the single-element arithmetic.
std::vector<float> model(Isa isa, Op op, const float* a, const float* b, int n, float t,
                         kutest::Estimate blockEstimate) {
  const int k = components(op);
  const int w = kutest::lanes(isa);
  const bool fused = isa == Isa::avx512;
  const float u = 1.0f - t;
  std::vector<float> out(size_t(n) * k);
  for (int i = 0; i < n; ++i) {
    const float* pa = a + size_t(i) * k;
    float x = pa[0], y = pa[1], z = pa[2];
    if (op != Op::normalize) {
      const float* pb = b + size_t(i) * k;
      x = kutest::blendModel(x, pb[0], u, t, fused);
      y = kutest::blendModel(y, pb[1], u, t, fused);
      z = kutest::blendModel(z, pb[2], u, t, fused);
    }
    const bool inBlock = i < n / w * w;
    kutest::unitLengthModel(&x, &y, &z, Arithmetic{fused, inBlock ? blockEstimate : kutest::rcp12});
    out[size_t(i) * k] = x;
    out[size_t(i) * k + 1] = y;
    out[size_t(i) * k + 2] = z;
    if (k == 4) out[size_t(i) * k + 3] = pa[3];
  }
  return out;
}

kutest::Estimate blockEstimate(Isa isa) {
  return isa == Isa::avx512 ? kutest::rcp14 : kutest::rcp12;
}

// Vectors with components spread over many magnitudes and signs.
float component(std::mt19937& rng) {
  const float m = std::uniform_real_distribution<float>(0.5f, 1.0f)(rng);
  const int e = int(rng() % 40) - 20;
  return (rng() & 1 ? -m : m) * std::ldexp(1.0f, e);
}

class UnitVectors : public kutest::IsaTest {};

TEST_P(UnitVectors, MatchTheModelBitForBit) {
  std::mt19937 rng(17);
  for (Op op : {Op::normalize, Op::lerpNormalize3, Op::lerpNormalize4}) {
    const int k = components(op);
    for (int n = 0; n <= 41; ++n) {
      const int count = n == 41 ? 1000 : n;
      Guarded<float> a{size_t(count) * k}, b{size_t(count) * k}, dst{size_t(count) * k};
      for (size_t i = 0; i < a.size(); ++i) {
        a[i] = component(rng);
        b[i] = component(rng);
      }
      if (k == 4 && count > 0) a[3] = fromBits(0x7fa00042);  // a signalling NaN w travels untouched
      const float t = std::uniform_real_distribution<float>(-0.5f, 1.5f)(rng);
      runOp(isa(), op, dst.data(), a.data(), b.data(), count, t);
      const std::vector<float> want =
          model(isa(), op, a.data(), b.data(), count, t, blockEstimate(isa()));
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(bits(dst[i]), bits(want[i]))
            << "op " << int(op) << " n=" << count << " float " << i;
      }
    }
  }
}

// The destination may be either source: same bits as a separate destination.
TEST_P(UnitVectors, InPlaceEqualsSeparateDestination) {
  std::mt19937 rng(23);
  for (Op op : {Op::normalize, Op::lerpNormalize3, Op::lerpNormalize4}) {
    const int k = components(op);
    const int n = 37;
    std::vector<float> a(n * k), b(n * k), separate(n * k);
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = component(rng);
      b[i] = component(rng);
    }
    runOp(isa(), op, separate.data(), a.data(), b.data(), n, 0.3f);
    std::vector<float> inA = a, inB = b;
    runOp(isa(), op, inA.data(), inA.data(), b.data(), n, 0.3f);
    EXPECT_EQ(std::memcmp(inA.data(), separate.data(), separate.size() * 4), 0) << int(op);
    if (op == Op::normalize) continue;
    runOp(isa(), op, inB.data(), a.data(), inB.data(), n, 0.3f);
    EXPECT_EQ(std::memcmp(inB.data(), separate.data(), separate.size() * 4), 0) << int(op);
  }
}

// Degenerate vectors, each placed both inside a block and after the blocks.
TEST_P(UnitVectors, DegenerateVectorsGiveNaNAndZerosKeepTheirSign) {
  struct Case {
    ku::float3 v;
    bool nan;
  } const cases[] = {
      {{0, 0, 0}, true},    {{-0.0f, 0, -0.0f}, true}, {{1e-30f, -1e-30f, 1e-30f}, true},
      {{kInf, 0, 0}, true}, {{1, kNaN, 1}, true},      {{1e20f, 1e20f, 1e20f}, true},
      {{3, 4, 0}, false},   {{3, 4, -0.0f}, false},    {{0, -5, 0}, false},
  };
  const int w = kutest::lanes(isa());
  for (const Case& c : cases) {
    std::vector<ku::float3> v(w + 2, ku::float3{1, 2, 2});
    v[1] = v[w + 1] = c.v;
    KU_CALL(isa(), normalize, v.data(), w + 2);
    for (int at : {1, w + 1}) {
      const ku::float3 r = v[at];
      if (c.nan) {
        EXPECT_TRUE(std::isnan(r.x) && std::isnan(r.y) && std::isnan(r.z)) << c.v.x << " at " << at;
        continue;
      }
      const double len = std::hypot(double(c.v.x), double(c.v.y), double(c.v.z));
      EXPECT_NEAR(r.x, c.v.x / len, 4e-7) << at;
      EXPECT_NEAR(r.y, c.v.y / len, 4e-7) << at;
      EXPECT_EQ(bits(r.z), bits(c.v.z)) << "a zero stays exactly zero with its sign";
    }
  }
}

TEST_P(UnitVectors, OppositeVectorsBlendToNaNAndFloat4KeepsW) {
  std::vector<ku::float4> a(19, ku::float4{1, 2, 3, fromBits(0x7fc0beef)}), b(19), dst(19);
  for (int i = 0; i < 19; ++i) b[i] = {-1, -2, -3, 5};
  KU_CALL(isa(), lerpNormalizeFloat4, dst.data(), a.data(), b.data(), 19, 0.5f);
  for (const ku::float4& d : dst) {
    EXPECT_TRUE(std::isnan(d.x) && std::isnan(d.y) && std::isnan(d.z));
    EXPECT_EQ(bits(d.w), 0x7fc0beefu);
  }
  for (float t : {1.0f, kNaN}) {
    KU_CALL(isa(), lerpNormalizeFloat4, dst.data(), a.data(), b.data(), 19, t);
    for (const ku::float4& d : dst)
      EXPECT_EQ(bits(d.w), 0x7fc0beefu) << "b's w never counts, t=" << t;
  }
}

TEST_P(UnitVectors, EmptyOrNegativeCountTouchesNothing) {
  for (int n : {0, -1, -64}) {
    KU_CALL(isa(), normalize, nullptr, n);
    KU_CALL(isa(), lerpNormalizeFloat3, nullptr, nullptr, nullptr, n, 0.5f);
    KU_CALL(isa(), lerpNormalizeFloat4, nullptr, nullptr, nullptr, n, 0.5f);
    KU_CALL(isa(), lerp, nullptr, nullptr, nullptr, n, 0.5f);
  }
}

KU_INSTANTIATE_ISA(UnitVectors);

// SSE4.1 and AVX perform the same steps in the same order: the same bits, independently of
// any model.
TEST(UnitVectorsSse41Avx, GiveTheSameBits) {
  if (!kutest::canRun(Isa::avx))
    GTEST_SKIP() << "AVX implementation skipped: processor below level 2";
  std::mt19937 rng(29);
  const int n = 1003;
  std::vector<float> a(n * 4), b(n * 4), d1(n * 4), d2(n * 4);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = component(rng);
    b[i] = component(rng);
  }
  for (Op op : {Op::normalize, Op::lerpNormalize3, Op::lerpNormalize4}) {
    runOp(Isa::sse41, op, d1.data(), a.data(), b.data(), n, 0.7f);
    runOp(Isa::avx, op, d2.data(), a.data(), b.data(), n, 0.7f);
    EXPECT_EQ(std::memcmp(d1.data(), d2.data(), size_t(n) * components(op) * 4), 0) << int(op);
  }
  ku::simd::sse41::lerp(d1.data(), a.data(), b.data(), n * 4, 0.7f);
  ku::simd::avx::lerp(d2.data(), a.data(), b.data(), n * 4, 0.7f);
  EXPECT_EQ(std::memcmp(d1.data(), d2.data(), d1.size() * 4), 0) << "lerp";
}

// Accuracy against the exact quotient v / |v| in double precision: within 6 units in the last
// place with the 12-bit estimate, 4 with the 14-bit one (or that many 2^-24 for components
// far below the length).
void expectUnitWithin(const float* got, const double* exact, int maxUlp, const char* what) {
  for (int c = 0; c < 3; ++c) {
    const float want = float(exact[c]);
    const bool ok = kutest::ulpDistance(got[c], want) <= maxUlp ||
                    std::fabs(double(got[c]) - exact[c]) <= maxUlp * 0x1p-24;
    ASSERT_TRUE(ok) << what << ": " << got[c] << " vs " << exact[c];
  }
}

TEST_P(UnitVectors, WithinTheUlpBoundOfTheExactDirection) {
  std::mt19937 rng(31);
  const int n = 4000;
  std::vector<ku::float3> v(n);
  for (auto& p : v) p = {component(rng), component(rng), component(rng)};
  std::vector<ku::float3> out = v;
  KU_CALL(isa(), normalize, out.data(), n);
  const int bound = isa() == Isa::avx512 ? 4 : 6;
  for (int i = 0; i < n; ++i) {
    const double len =
        std::sqrt(double(v[i].x) * v[i].x + double(v[i].y) * v[i].y + double(v[i].z) * v[i].z);
    const double exact[3] = {v[i].x / len, v[i].y / len, v[i].z / len};
    // The AVX-512 single elements use the 12-bit estimate.
    expectUnitWithin(&out[i].x, exact, i < n / 16 * 16 ? bound : 6, kutest::isaName(isa()));
  }
}

// The AVX-512 arithmetic runs nowhere here, but its model can: fused steps with a 14-bit
// estimate at the edge of its error bound stay within 4 ulp, with the 12-bit estimate within 6.
TEST(UnitLengthModel, FusedArithmeticStaysWithinItsBounds) {
  std::mt19937 rng(37);
  auto worst14 = [](float s) {  // relative error just inside 2^-14, alternating sign
    static int flip = 0;
    const double d = (++flip & 1 ? 1.0 : -1.0) * (0x1p-14 - 0x1p-20);
    return float((1.0 / s) * (1.0 + d));
  };
  for (int i = 0; i < 100000; ++i) {
    const float v[3] = {component(rng), component(rng), component(rng)};
    const double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    const double exact[3] = {v[0] / len, v[1] / len, v[2] / len};
    float r14[3] = {v[0], v[1], v[2]}, r12[3] = {v[0], v[1], v[2]};
    kutest::unitLengthModel(&r14[0], &r14[1], &r14[2], Arithmetic{true, worst14});
    kutest::unitLengthModel(&r12[0], &r12[1], &r12[2], Arithmetic{true, kutest::rcp12});
    expectUnitWithin(r14, exact, 4, "fused, 14-bit");
    expectUnitWithin(r12, exact, 6, "fused, 12-bit");
  }
}

class Lerp : public kutest::IsaTest {};

TEST_P(Lerp, MatchesTheBlendRuleWithoutTouchingBeyondTheCount) {
  std::mt19937 rng(41);
  for (int n = 1; n <= 70; ++n) {
    Guarded<float> a{size_t(n)}, b{size_t(n)}, dst{size_t(n)};
    for (int i = 0; i < n; ++i) {
      a[i] = kutest::awkwardValue(rng);
      b[i] = kutest::awkwardValue(rng);
    }
    const float t = std::uniform_real_distribution<float>(-1.0f, 2.0f)(rng);
    KU_CALL(isa(), lerp, dst.data(), a.data(), b.data(), n, t);
    for (int i = 0; i < n; ++i) {
      const float want = kutest::blendModel(a[i], b[i], 1.0f - t, t, isa() == Isa::avx512);
      if (std::isnan(want)) {
        ASSERT_TRUE(std::isnan(dst[i]));
      } else {
        ASSERT_EQ(bits(dst[i]), bits(want)) << "n=" << n << " i=" << i;
      }
    }
  }
}

// The ends of the range reproduce one source where the other is finite (a zero may lose its
// sign); an infinite or NaN partner poisons the value; t = 0.5 is exact halving everywhere.
TEST_P(Lerp, EndsAndMiddleOfTheRange) {
  const float a[] = {1.5f, -2.0f, -0.0f, 1e30f, 7.0f, 7.0f};
  const float b[] = {-3.0f, 9.0f, 4.0f, -1e30f, kInf, kNaN};
  const int n = 6;
  float d[n];
  KU_CALL(isa(), lerp, d, a, b, n, 0.0f);
  EXPECT_EQ(d[0], 1.5f);
  EXPECT_EQ(d[1], -2.0f);
  EXPECT_EQ(bits(d[2]), 0u) << "-0 plus +0";
  EXPECT_EQ(d[3], 1e30f);
  EXPECT_TRUE(std::isnan(d[4]) && std::isnan(d[5]));
  KU_CALL(isa(), lerp, d, b, a, 4, 1.0f);
  EXPECT_EQ(d[0], 1.5f);
  EXPECT_EQ(d[1], -2.0f);
  EXPECT_EQ(d[3], 1e30f);
  KU_CALL(isa(), lerp, d, a, b, n, 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(d[i]), bits(a[i] * 0.5f + b[i] * 0.5f)) << i;
  KU_CALL(isa(), lerp, d, a, b, n, kNaN);
  for (float f : d) EXPECT_TRUE(std::isnan(f));
  KU_CALL(isa(), lerp, d, a, b, 2, 2.0f);  // extrapolates
  EXPECT_EQ(d[0], -7.5f);
}

// Results of 16 MiB and more bypass the caches; the values before the first aligned block
// then go one at a time. Same results, and still nothing past the count.
TEST_P(Lerp, LargeResultsGiveTheSameValues) {
  const int n = (1 << 22) + 5;
  for (size_t misalign : {0, 4, 8}) {
    Guarded<float> a{size_t(n)}, b{size_t(n)},
        dst{size_t(n), Guarded<float>::Side::after, misalign};
    for (int i = 0; i < n; ++i) {
      a[i] = float(i % 1000) * 0.25f;
      b[i] = float(i % 77) - 30.0f;
    }
    KU_CALL(isa(), lerp, dst.data(), a.data(), b.data(), n, 0.3f);
    for (int i = 0; i < n; ++i) {
      const float want = kutest::blendModel(a[i], b[i], 1.0f - 0.3f, 0.3f, isa() == Isa::avx512);
      ASSERT_EQ(bits(dst[i]), bits(want)) << "misalign " << misalign << " i=" << i;
    }
  }
}

TEST_P(UnitVectors, LargeResultsGiveTheSameValues) {
  const int n = (1 << 20) + 3;  // 4 Mi floats of float4 results
  std::vector<ku::float4> a(n), b(n);
  for (int i = 0; i < n; ++i) {
    a[i] = {float(i % 13) - 6.0f, 1.0f, float(i % 7), float(i)};
    b[i] = {2.0f, float(i % 5), -1.0f, 0.0f};
  }
  Guarded<ku::float4> dst{size_t(n)};  // nothing written past the last vector
  KU_CALL(isa(), lerpNormalizeFloat4, dst.data(), a.data(), b.data(), n, 0.25f);
  const std::vector<float> want =
      model(isa(), Op::lerpNormalize4, &a[0].x, &b[0].x, n, 0.25f, blockEstimate(isa()));
  EXPECT_EQ(std::memcmp(dst.data(), want.data(), want.size() * 4), 0);
}

KU_INSTANTIATE_ISA(Lerp);

TEST(LerpFront, CoversEveryComponentOfTheGivenVectors) {
  const int n = 5;
  Guarded<ku::float2> d2{n};
  Guarded<ku::float3> d3{n};
  Guarded<ku::float4> d4{n};
  std::vector<ku::float4> a(n, ku::float4{0, 0, 0, 0}), b(n, ku::float4{2, 4, 6, 8});
  ku::lerp(d2.data(), (const ku::float2*)a.data(), (const ku::float2*)b.data(), n, 0.5f);
  ku::lerp(d3.data(), (const ku::float3*)a.data(), (const ku::float3*)b.data(), n, 0.5f);
  ku::lerp(d4.data(), a.data(), b.data(), n, 0.5f);
  // Seen as float2 or float3 arrays, b repeats 2, 4, 6, 8: the last float2 holds floats 8
  // and 9, the last float3's z is float 14.
  EXPECT_EQ(d2[n - 1].x, 1);
  EXPECT_EQ(d2[n - 1].y, 2);
  EXPECT_EQ(d3[n - 1].z, 3);
  EXPECT_EQ(d4[n - 1].w, 4) << "the float4 lerp blends w";
  std::vector<ku::float3> a3(n, ku::float3{0, 0, 2}), dst3(n);
  ku::lerpNormalize(dst3.data(), a3.data(), a3.data(), n, 0.25f);
  EXPECT_NEAR(dst3[n - 1].z, 1.0f, 1e-6f);
  Guarded<ku::float4> dst4{n};
  ku::lerpNormalize(dst4.data(), a.data(), b.data(), n, 1.0f);
  EXPECT_EQ(dst4[n - 1].w, 0) << "lerpNormalize keeps a's w";
  EXPECT_NEAR(dst4[n - 1].y, 4 / std::sqrt(56.0f), 1e-6f);
}

}  // namespace
