/*
 * Checks the mulVectors and mulPoints kernels of each instruction set bit for bit against the
 * scalar model from geometry_model.h, which is chosen to match that instruction set's arithmetic.
 * Inputs are random matrices and vectors that include infinities, NaNs and signed zeros. Guard
 * pages catch any read or write outside the count. Further tests cover in-place use, results over
 * 16 MiB at aligned and unaligned destinations, counts of zero or below, hand-picked identity and
 * translation cases, and direct agreement of AVX with SSE4.1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <limits>
#include <random>
#include <vector>

#include "geometry_data.h"
#include "geometry_model.h"
#include "isa_param.h"
#include "ku/simd/kernels.h"

namespace {

using ku::float3;
using ku::float4x4;
using kutest::Guarded;
using kutest::sameFloat;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const float4x4 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The flag picks the kernel: mulPoints also adds the matrix's row 3 (the translation), while
// mulVectors leaves it out, as the last test shows.
void transform(kutest::Isa isa, bool points, const float4x4* m, const float3* src, float3* dst,
               int32_t n) {
  if (points)
    KU_CALL(isa, mulPoints, m, src, dst, n);
  else
    KU_CALL(isa, mulVectors, m, src, dst, n);
}

std::vector<float3> transformed(kutest::Isa isa, bool points, const float4x4& m,
                                const std::vector<float3>& src) {
  std::vector<float3> dst(src.size());
  transform(isa, points, &m, src.data(), dst.data(), int32_t(src.size()));
  return dst;
}

// ASSERT_EQ leaves this helper at once on a size mismatch, so the loop never indexes past the
// shorter vector.
void expectSame(const std::vector<float3>& got, const std::vector<float3>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(sameFloat(got[i].x, want[i].x) && sameFloat(got[i].y, want[i].y) &&
                sameFloat(got[i].z, want[i].z))
        << what << " vector " << i << " of " << got.size() << ": (" << got[i].x << ", " << got[i].y
        << ", " << got[i].z << ") instead of (" << want[i].x << ", " << want[i].y << ", "
        << want[i].z << ")";
  }
}

// Random values over many magnitudes, with some infinities, NaNs and signed zeros.
float randomValue(std::mt19937& rng) {
  const uint32_t r = rng();
  // 4 of the 41 residues give a special value, so about one value in ten is infinity, NaN or a
  // zero of either sign.
  switch (r % 41) {
    case 0: return kInf;
    case 1: return -0.0f;
    case 2: return kNaN;
    case 3: return 0.0f;
  }
  // A mantissa in [-1, 1] in steps of 1e-6, scaled by 2 to a power from -30 to 30; for example r %
  // 61 == 0 gives exponent -30.
  return std::ldexp(float(int32_t(rng() % 2000001) - 1000000) / 1e6f, int(r % 61) - 30);
}

// Entries lie in [-1, 1] in steps of 0.001, scaled by 2^-4 to 2^4, so products stay finite for
// finite inputs of moderate size.
float4x4 randomMatrix(std::mt19937& rng) {
  float4x4 m;
  for (auto& row : m.m)
    for (float& v : row)
      v = std::ldexp(float(int32_t(rng() % 2001) - 1000) / 1000.0f, int(rng() % 9) - 4);
  // The fourth column is never read: poison it.
  for (auto& row : m.m) row[3] = kNaN;
  return m;
}

class Transform : public kutest::IsaTest {};

TEST_P(Transform, MatchesModelForEveryTailLengthWithoutTouchingOutsideTheCount) {
  std::mt19937 rng(11);
  const auto isaModel = kutest::geometryIsa(isa());
  for (bool points : {false, true}) {
    // Counts 1 to 34 one at a time, then 41 (34 + 7); 48 ends the loop, giving 35 counts that
    // cover every tail length.
    for (int32_t n = 1; n <= 41; n += (n < 34 ? 1 : 7)) {
      const float4x4 m = randomMatrix(rng);
      std::vector<float3> src(static_cast<size_t>(n));
      for (auto& v : src) v = {randomValue(rng), randomValue(rng), randomValue(rng)};
      const auto want = kutest::modelTransform(isaModel, m, src, points);
      // Source and destination each end at a guard page; a second destination starts right
      // after one, so a write before the first vector or after the last one faults.
      auto in = kutest::guardedCopy(src);
      // after ends at a guard page and before starts right after one, so both sides of the
      // destination are checked with the same inputs.
      Guarded<float3> after{size_t(n)}, before{size_t(n), Guarded<float3>::Side::before};
      transform(isa(), points, &m, in->data(), after.data(), n);
      transform(isa(), points, &m, in->data(), before.data(), n);
      expectSame(std::vector<float3>(after.data(), after.data() + n), want,
                 points ? "points" : "vectors");
      expectSame(std::vector<float3>(before.data(), before.data() + n), want, "before-guard");
    }
  }
}

TEST_P(Transform, InPlaceGivesTheSameResultAsASeparateDestination) {
  std::mt19937 rng(5);
  const float4x4 m = randomMatrix(rng);
  std::vector<float3> src(37);
  for (auto& v : src) v = {randomValue(rng), randomValue(rng), randomValue(rng)};
  for (bool points : {false, true}) {
    std::vector<float3> inPlace = src;
    // Source and destination are the same pointer, so each vector must be fully read before its
    // result overwrites it.
    transform(isa(), points, &m, inPlace.data(), inPlace.data(), int32_t(inPlace.size()));
    expectSame(inPlace, transformed(isa(), points, m, src), "in place");
  }
}

TEST_P(Transform, ResultsLargerThanTheCachesAreTheSameWhereverTheyStart) {
  // 16 MiB of results and more take another store path when the destination is aligned.
  const int32_t n = (16 << 20) / 12 + 21;
  std::mt19937 rng(8);
  const float4x4 m = randomMatrix(rng);
  std::vector<float3> src(static_cast<size_t>(n));
  for (auto& v : src) v = {randomValue(rng), randomValue(rng), randomValue(rng)};
  const auto want = kutest::modelTransform(kutest::geometryIsa(isa()), m, src, true);
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<float3[], Free> block(
      static_cast<float3*>(std::aligned_alloc(64, ((size_t(n) + 1) * 12 + 63) & ~size_t(63))));
  for (size_t shift : {0, 1}) {  // 64-byte aligned, then 12 bytes off
    float3* dst = block.get() + shift;
    KU_CALL(isa(), mulPoints, &m, src.data(), dst, n);
    expectSame(std::vector<float3>(dst, dst + n), want,
               shift ? "unaligned large" : "aligned large");
  }
}

TEST_P(Transform, CountZeroOrNegativeTouchesNothing) {
  // The minimum int32_t is included, so a negated or widened count that goes wrong would show up
  // as a fault.
  for (int32_t n : {0, -1, std::numeric_limits<int32_t>::min()}) {
    KU_CALL(isa(), mulVectors, nullptr, nullptr, nullptr, n);
    KU_CALL(isa(), mulPoints, nullptr, nullptr, nullptr, n);
  }
}

// The expected mulVectors result is the same for the identity and for the translation, because
// vectors ignore row 3.
struct IdentityCase {
  float3 in;
  float3 vectorsOut;  // mulVectors with the identity, and with a pure translation
};

TEST_P(Transform, IdentityAndTranslationEdgeCases) {
  const IdentityCase cases[] = {
      {{1.5f, -2.0f, 3e-30f}, {1.5f, -2.0f, 3e-30f}},
      {{-0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 2.0f}},       // -0 + +0 = +0
      {{-0.0f, -1.0f, -0.0f}, {-0.0f, -1.0f, -0.0f}},  // other two negative or -0: stays -0
      {{-0.0f, -0.0f, -0.0f}, {-0.0f, -0.0f, -0.0f}},
      {{kInf, 1.0f, 2.0f}, {kInf, kNaN, kNaN}},  // infinity times a zero entry
      {{1.0f, 2.0f, kNaN}, {kNaN, kNaN, kNaN}},
  };
  // Row 3 holds the translation (10, -20, 0.5) that mulPoints adds.
  float4x4 translation = kIdentity;
  translation.m[3][0] = 10.0f;
  translation.m[3][1] = -20.0f;
  translation.m[3][2] = 0.5f;
  // Same inputs in a full block and in the tail.
  std::vector<float3> src;
  for (int copy = 0; copy < 2; ++copy)
    for (const auto& c : cases) src.push_back(c.in);
  std::vector<float3> want;
  for (int copy = 0; copy < 2; ++copy)
    for (const auto& c : cases) want.push_back(c.vectorsOut);
  expectSame(transformed(isa(), false, kIdentity, src), want, "identity");
  expectSame(transformed(isa(), false, translation, src), want, "vectors ignore the translation");
  std::vector<float3> moved = want;
  // Adding the translation to each expected vector gives the points result; infinities and NaNs
  // pass through unchanged, and -0 + 10 is 10.
  for (auto& v : moved) v = {v.x + 10.0f, v.y - 20.0f, v.z + 0.5f};
  expectSame(transformed(isa(), true, translation, src), moved, "points add row 3");
}

KU_INSTANTIATE_ISA(Transform);

TEST(TransformImplementations, Sse41AndAvxAgreeBitForBit) {
  if (!kutest::canRun(kutest::Isa::avx))
    GTEST_SKIP() << "AVX implementation skipped: processor level too low";
  std::mt19937 rng(99);
  const float4x4 m = randomMatrix(rng);
  // 4099 vectors, so the comparison covers a long run of full blocks and also a tail.
  std::vector<float3> src(4099);
  for (auto& v : src) v = {randomValue(rng), randomValue(rng), randomValue(rng)};
  for (bool points : {false, true})
    expectSame(transformed(kutest::Isa::avx, points, m, src),
               transformed(kutest::Isa::sse41, points, m, src), "AVX against SSE4.1");
}

}  // namespace
