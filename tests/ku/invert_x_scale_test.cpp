#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "float_bits.h"
#include "guarded.h"
#include "isa_param.h"
#include "ku/ku.h"

namespace {

using kutest::bits;
using kutest::fromBits;
using kutest::Guarded;
using kutest::Isa;

constexpr uint32_t kQuietBit = 0x00400000;

bool isNaNBits(uint32_t u) { return (u & 0x7fffffff) > 0x7f800000; }

// Multiplication by -1 or +1 under the default settings: exact for numbers, a NaN keeps its
// sign and payload and turns quiet.
uint32_t timesSign(uint32_t u, bool negate) {
  if (isNaNBits(u)) return u | kQuietBit;
  return negate ? u ^ 0x80000000u : u;
}

// Vectors per block of the negate-x kernels.
int vectorsPerBlock(Isa isa, int components) {
  return components == 3 ? kutest::lanes(isa) : kutest::lanes(isa) / 4;
}

class InvertX : public kutest::IsaTest {
protected:
  // Every count up to 40, awkward values (signalling NaNs included), against the rule: block
  // vectors are multiplied by the sign pattern, the rest get x's sign bit flipped only.
  template <class V>
  void checkAllCounts() {
    constexpr int K = sizeof(V) / 4;
    std::mt19937 rng(K);
    const int perBlock = vectorsPerBlock(isa(), K);
    for (int n = 0; n <= 40; ++n) {
      Guarded<V> v{size_t(n)};
      std::vector<uint32_t> before(size_t(n) * K);
      float* f = reinterpret_cast<float*>(v.data());
      for (size_t i = 0; i < before.size(); ++i) {
        f[i] = kutest::awkwardValue(rng);
        before[i] = bits(f[i]);
      }
      if constexpr (K == 3) KU_CALL(isa(), invertXFloat3, v.data(), n);
      if constexpr (K == 4) KU_CALL(isa(), invertXFloat4, v.data(), n);
      const int blocked = n / perBlock * perBlock;
      for (int i = 0; i < n; ++i) {
        for (int c = 0; c < K; ++c) {
          const uint32_t was = before[size_t(i) * K + c];
          const uint32_t want =
              i < blocked ? timesSign(was, c == 0) : (c == 0 ? was ^ 0x80000000u : was);
          ASSERT_EQ(bits(f[size_t(i) * K + c]), want)
              << "n=" << n << " vector " << i << " component " << c;
        }
      }
    }
  }
};

TEST_P(InvertX, Float3BlocksMultiplyAndTheRestFlipTheSign) { checkAllCounts<ku::float3>(); }
TEST_P(InvertX, Float4BlocksMultiplyAndTheRestFlipTheSign) { checkAllCounts<ku::float4>(); }

// A quiet NaN in x keeps its sign inside a block and has it inverted after the blocks; which
// vectors are in blocks depends on the implementation.
TEST_P(InvertX, NaNSignShowsWhichVectorsWereInBlocks) {
  const float nan = fromBits(0x7fc00001);
  std::vector<ku::float3> v3(10, ku::float3{nan, 1, 2});
  KU_CALL(isa(), invertXFloat3, v3.data(), 10);
  const int multiplied3 = isa() == Isa::avx512 ? 0 : 8;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(bits(v3[i].x), i < multiplied3 ? 0x7fc00001u : 0xffc00001u) << i;
    EXPECT_EQ(v3[i].z, 2.0f);
  }
  std::vector<ku::float4> v4(3, ku::float4{nan, 1, 2, 3});
  KU_CALL(isa(), invertXFloat4, v4.data(), 3);
  const int multiplied4 = isa() == Isa::avx512 ? 0 : isa() == Isa::avx ? 2 : 3;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bits(v4[i].x), i < multiplied4 ? 0x7fc00001u : 0xffc00001u) << i;
    EXPECT_EQ(v4[i].w, 3.0f);
  }
}

TEST_P(InvertX, EmptyOrNegativeCountTouchesNothing) {
  KU_CALL(isa(), invertXFloat3, nullptr, 0);
  KU_CALL(isa(), invertXFloat4, nullptr, -3);
  KU_CALL(isa(), scale, nullptr, 2.0f, -1);
}

KU_INSTANTIATE_ISA(InvertX);

class Scale : public kutest::IsaTest {};

// Every value becomes the rounded product; beyond the count nothing is touched (guard page).
// Which NaN wins when both operands are NaN is the compiler's choice, so only NaN-ness is
// checked there.
TEST_P(Scale, EveryValueIsTheProduct) {
  std::mt19937 rng(21);
  const float factors[] = {1.0f,         0.0f,   -1.0f, -0.0f,
                           2.5f,         1e-30f, 1e30f, std::numeric_limits<float>::infinity(),
                           std::nanf("")};
  for (float s : factors) {
    for (int n : {1, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 129}) {
      Guarded<float> v{size_t(n)};
      std::vector<float> before(n);
      for (int i = 0; i < n; ++i) before[i] = v[i] = kutest::awkwardValue(rng);
      KU_CALL(isa(), scale, v.data(), s, n);
      for (int i = 0; i < n; ++i) {
        const float want = before[i] * s;
        if (std::isnan(want)) {
          ASSERT_TRUE(std::isnan(v[i])) << s << " " << before[i];
          ASSERT_TRUE(bits(v[i]) & kQuietBit) << "signalling NaNs come out quiet";
        } else {
          ASSERT_EQ(bits(v[i]), bits(want)) << s << " " << before[i] << " n=" << n << " i=" << i;
        }
      }
    }
  }
}

TEST_P(Scale, ZeroFactorSignsByTheProductAndTurnsInfinityToNaN) {
  std::vector<float> v = {3.0f, -3.0f, 0.0f, -0.0f, std::numeric_limits<float>::infinity()};
  KU_CALL(isa(), scale, v.data(), -0.0f, int(v.size()));
  EXPECT_EQ(bits(v[0]), 0x80000000u);
  EXPECT_EQ(bits(v[1]), 0u);
  EXPECT_EQ(bits(v[2]), 0x80000000u);
  EXPECT_EQ(bits(v[3]), 0u);
  EXPECT_TRUE(std::isnan(v[4]));
}

KU_INSTANTIATE_ISA(Scale);

TEST(InvertXScaleFront, ChangeExactlyTheGivenVectors) {
  for (int n : {1, 5, 16, 21}) {
    Guarded<ku::float3> v{size_t(n) + 1};
    Guarded<ku::float4> w{size_t(n) + 1};
    for (int i = 0; i <= n; ++i) {
      v[i] = {1, 2, 3};
      w[i] = {1, 2, 3, 4};
    }
    ku::invertX(v.data(), n);
    ku::invertX(w.data(), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(v[i].x, -1);
      EXPECT_EQ(v[i].z, 3);
      EXPECT_EQ(w[i].x, -1);
      EXPECT_EQ(w[i].w, 4);
    }
    EXPECT_EQ(v[n].x, 1);
    EXPECT_EQ(w[n].x, 1);
    ku::scale(v.data(), 2.0f, n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(v[i].z, 6) << i;
    EXPECT_EQ(v[n].x, 1);
    EXPECT_EQ(v[n].z, 3) << "3n floats and nothing after them";
  }
}

}  // namespace
