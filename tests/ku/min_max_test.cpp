/*
 * Tests the minimum and maximum kernels for floats, float2, float3, float4 and int32 under each
 * implementation. Float results must match modelMinMax bit for bit. The model replays per-lane
 * accumulation over whole blocks, then a halving fold, then a scalar tail, all with the
 * processor's select rules. So which NaN or signed zero comes out depends on position and
 * implementation. Fixed examples, empty counts, outputs aliasing the input, exact integer bounds
 * and the ku::minMax front end are checked too.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
using kutest::Guarded;
using kutest::Isa;
const float kNaN = std::nanf("");
constexpr float kInf = std::numeric_limits<float>::infinity();

// The processor's selects: the second argument on ties and NaN.
float selMin(float a, float b) { return a < b ? a : b; }
float selMax(float a, float b) { return a > b ? a : b; }

struct Bounds {
  float lo, hi;
};

// The bounds of one component: element i's value is e[i * stride], lanes by element index
// modulo w, the fold from the upper half, and the maximum's argument order of the wider
// implementations when newFirst is set.
Bounds modelMinMax(const float* e, int count, int stride, int w, bool newFirst) {
  // stride picks one component out of interleaved K-float elements; size_t keeps the index product
  // from overflowing int.
  auto at = [&](int i) { return e[size_t(i) * stride]; };
  float lo, hi;
  int i = 0;
  // With fewer elements than lanes the lane stage is skipped, and the tail runs from element 0,
  // comparing it once with itself.
  if (count >= w) {
    std::vector<float> l(w), h(w);
    for (int j = 0; j < w; ++j) l[j] = h[j] = at(j);
    const int q = count / w;
    // Later blocks enter as the second argument, so a NaN element replaces that lane's running min
    // or max.
    for (int b = 1; b < q; ++b) {
      for (int j = 0; j < w; ++j) {
        l[j] = selMin(l[j], at(b * w + j));
        h[j] = selMax(h[j], at(b * w + j));
      }
    }
    // Each step keeps the lower half and passes the upper lane first, so on ties and NaN the lower
    // lane's value survives. With 8 lanes it runs for half 4 and 2, leaving lanes 0 and 1.
    for (int half = w / 2; half >= 2; half /= 2) {
      for (int j = 0; j < half; ++j) {
        l[j] = selMin(l[j + half], l[j]);
        h[j] = selMax(h[j + half], h[j]);
      }
    }
    lo = selMin(l[0], l[1]);
    // Only the maximum swaps argument order between sse41 and the wider implementations; the
    // minimum always ends with lane 1 second.
    hi = newFirst ? selMax(h[1], h[0]) : selMax(h[0], h[1]);
    i = q * w;
  } else {
    lo = hi = at(0);
  }
  // Worked case {NaN, 1, 2} with fewer elements than lanes: lo and hi start as NaN, and
  // selMin(NaN, 1) sets lo to 1. With the old order hi becomes 1 and then 2. With newFirst,
  // selMax(1, NaN) keeps NaN. This gives (1, 2) and (1, NaN), as in the examples.
  for (; i < count; ++i) {
    lo = selMin(lo, at(i));
    hi = newFirst ? selMax(at(i), hi) : selMax(hi, at(i));
  }
  return {lo, hi};
}

Bounds model(Isa isa, const float* e, int count, int stride) {
  return modelMinMax(e, count, stride, kutest::lanes(isa), isa != Isa::sse41);
}

// Runs the kernel for K-float elements through one implementation.
template <int K>
void runKernel(Isa isa, const float* v, int count, float* lo, float* hi) {
  if constexpr (K == 1) KU_CALL(isa, minMaxF32, v, count, lo, hi);
  if constexpr (K == 2)
    KU_CALL(isa, minMaxFloat2, (const ku::float2*)v, count, (ku::float2*)lo, (ku::float2*)hi);
  if constexpr (K == 3)
    KU_CALL(isa, minMaxFloat3, (const ku::float3*)v, count, (ku::float3*)lo, (ku::float3*)hi);
  if constexpr (K == 4)
    KU_CALL(isa, minMaxFloat4, (const ku::float4*)v, count, (ku::float4*)lo, (ku::float4*)hi);
}

class MinMax : public kutest::IsaTest {
protected:
  // Random arrays of awkward values against the model, bit for bit, component by component.
  template <int K>
  void checkAgainstModel(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
      // The 250 short arrays keep counts near the block and tail boundaries; the last 50 run
      // through many blocks.
      const int count = round < 250 ? 1 + int(rng() % 70) : 1 + int(rng() % 3000);
      Guarded<float> v{size_t(count) * K};
      // Sparse NaNs and zeros keep most results ordinary, so the lanes and fold matter.
      for (size_t i = 0; i < v.size(); ++i) {
        v[i] = (rng() % 8 == 0) ? kutest::awkwardValue(rng)
                                : std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng);
      }
      float lo[K], hi[K];
      runKernel<K>(isa(), v.data(), count, lo, hi);
      for (int c = 0; c < K; ++c) {
        // Component c is every K-th float starting at c, so the model reads it as a strided array.
        const Bounds m = model(isa(), v.data() + c, count, K);
        ASSERT_EQ(bits(lo[c]), bits(m.lo)) << "K=" << K << " count=" << count << " c=" << c;
        ASSERT_EQ(bits(hi[c]), bits(m.hi)) << "K=" << K << " count=" << count << " c=" << c;
      }
    }
  }
};

TEST_P(MinMax, FloatKernelsMatchTheModelBitForBit) {
  checkAgainstModel<1>(1);
  checkAgainstModel<2>(2);
  checkAgainstModel<3>(3);
  checkAgainstModel<4>(4);
}

// The published examples; results per implementation as (min, max).
struct SequenceCase {
  std::vector<float> values;
  // The three results differ only where a NaN or a signed zero meets the lane layout and argument
  // order.
  Bounds sse41, avx, avx512;
};

// Any NaN matches a NaN, since a propagated NaN's payload and sign are not asserted; other values
// must match in bits, so -0 and +0 differ.
bool sameValue(float got, float want) {
  return std::isnan(want) ? std::isnan(got) : bits(got) == bits(want);
}

TEST_P(MinMax, NaNAndSignedZeroExamples) {
  const SequenceCase cases[] = {
      {{kNaN}, {kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}},
      {{kNaN, 1, 2}, {1, 2}, {1, kNaN}, {1, kNaN}},
      {{1, 2, kNaN}, {kNaN, kNaN}, {kNaN, 2}, {kNaN, 2}},
      {{0, kNaN, 5}, {5, 5}, {5, 5}, {5, 5}},
      {{5, kNaN, 0}, {0, 0}, {0, 5}, {0, 5}},
      {{1, 2, 3, kNaN}, {1, 3}, {kNaN, 3}, {kNaN, 3}},
      {{1, 2, 3, 4, 5, 6, 7, kNaN}, {1, 7}, {1, 7}, {kNaN, 7}},
      {{0.0f, -0.0f}, {-0.0f, -0.0f}, {-0.0f, 0.0f}, {-0.0f, 0.0f}},
      {{-kInf, 1, kInf}, {-kInf, kInf}, {-kInf, kInf}, {-kInf, kInf}},
  };
  for (const SequenceCase& c : cases) {
    const Bounds want = isa() == Isa::sse41 ? c.sse41 : isa() == Isa::avx ? c.avx : c.avx512;
    // The same sequence as plain floats and as the y of float3 points.
    std::vector<float> xyz;
    // x and z stay fixed at 7 and -7, so the checks on lo3.x and hi3.z show the y sequence did not
    // leak into neighbouring components.
    for (float f : c.values) xyz.insert(xyz.end(), {7.0f, f, -7.0f});
    const int n = int(c.values.size());
    float lo = 99, hi = 99;
    KU_CALL(isa(), minMaxF32, c.values.data(), n, &lo, &hi);
    EXPECT_TRUE(sameValue(lo, want.lo) && sameValue(hi, want.hi))
        << n << " values: " << lo << ", " << hi;
    ku::float3 lo3, hi3;
    KU_CALL(isa(), minMaxFloat3, (const ku::float3*)xyz.data(), n, &lo3, &hi3);
    EXPECT_TRUE(sameValue(lo3.y, want.lo) && sameValue(hi3.y, want.hi)) << n << " points";
    EXPECT_EQ(lo3.x, 7.0f);
    EXPECT_EQ(hi3.z, -7.0f);
  }
}

// With a count of zero or below, nothing is read (the values are null) and every output keeps its
// prior value.
TEST_P(MinMax, EmptyOrNegativeCountLeavesOutputsAlone) {
  for (int count : {0, -1, -100}) {
    float lo = 3, hi = 4;
    KU_CALL(isa(), minMaxF32, nullptr, count, &lo, &hi);
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 4);
    int32_t ilo = 3, ihi = 4;
    KU_CALL(isa(), minMaxI32, nullptr, count, &ilo, &ihi);
    EXPECT_EQ(ilo, 3);
    EXPECT_EQ(ihi, 4);
    ku::float3 lo3{1, 2, 3}, hi3{4, 5, 6};
    KU_CALL(isa(), minMaxFloat3, nullptr, count, &lo3, &hi3);
    EXPECT_EQ(lo3.z, 3);
    EXPECT_EQ(hi3.x, 4);
  }
}

// Outputs are written after the last read, so they may point into the values; when both
// point to one element it ends up holding the maximum.
TEST_P(MinMax, OutputsMayPointIntoTheValues) {
  for (int count : {3, 40}) {
    std::vector<ku::float4> v(count);
    for (int i = 0; i < count; ++i) v[i] = {float(i), float(-i), float(i % 5), 1.0f};
    std::vector<ku::float4> w = v;
    // lo aliases the first element and hi the last, so these expectations hold only if every
    // element is read before either output is written. With count 3, the y values 0, -1, -2 give
    // min -2, which is 1 - count.
    KU_CALL(isa(), minMaxFloat4, v.data(), count, &v[0], &v[count - 1]);
    EXPECT_EQ(v[0].x, 0);
    EXPECT_EQ(v[0].y, float(1 - count));
    EXPECT_EQ(v[count - 1].x, float(count - 1));
    EXPECT_EQ(v[count - 1].z, float(std::min(count - 1, 4)));
    // With both outputs on w[1], the maximum is written last: x becomes count - 1, and y becomes
    // 0, the largest of the -i values.
    KU_CALL(isa(), minMaxFloat4, w.data(), count, &w[1], &w[1]);
    EXPECT_EQ(w[1].x, float(count - 1));
    EXPECT_EQ(w[1].y, 0);
  }
}

TEST_P(MinMax, IntegersGiveTheExactSignedBounds) {
  std::mt19937 rng(9);
  for (int count = 1; count < 80; ++count) {
    Guarded<int32_t> v{size_t(count)};
    for (int i = 0; i < count; ++i) v[i] = int32_t(rng());
    if (count > 5) v[count / 2] = std::numeric_limits<int32_t>::min();
    if (count > 6) v[count - 1] = std::numeric_limits<int32_t>::max();
    int32_t lo = 0, hi = 0;
    KU_CALL(isa(), minMaxI32, v.data(), count, &lo, &hi);
    const auto [mn, mx] = std::minmax_element(v.data(), v.data() + count);
    EXPECT_EQ(lo, *mn) << count;
    EXPECT_EQ(hi, *mx) << count;
  }
  // An unsigned comparison would give 5 as the minimum and 0xfffffff0 as the maximum; the signed
  // one gives the value just above INT_MIN and 5.
  const int32_t negative[] = {int32_t(0x80000001u), 5, -1, int32_t(0xfffffff0u)};
  int32_t lo = 0, hi = 0;
  KU_CALL(isa(), minMaxI32, negative, 4, &lo, &hi);
  EXPECT_EQ(lo, int32_t(0x80000001u));
  EXPECT_EQ(hi, 5);
}

KU_INSTANTIATE_ISA(MinMax);

TEST(MinMaxFront, PointsWithANaNGiveTheLevelsResult) {
  // The second point's y is NaN: lo.y is NaN at every level, while hi.y depends on the maximum's
  // argument order in the chosen implementation.
  const ku::float3 pts[2] = {{1, 2, 3}, {-1, kNaN, 4}};
  ku::float3 lo{}, hi{};
  ku::minMax(pts, 2, lo, hi);
  EXPECT_EQ(lo.x, -1);
  EXPECT_TRUE(std::isnan(lo.y));
  EXPECT_EQ(lo.z, 3);
  EXPECT_EQ(hi.x, 1);
  EXPECT_EQ(hi.z, 4);
  // isaLevel fills the cache first, so cachedLevel reads the probed level and not its unprobed
  // value.
  ku::simd::isaLevel();
  if (ku::simd::detail::cachedLevel() >= 2) {
    EXPECT_EQ(hi.y, 2);
  } else {
    EXPECT_TRUE(std::isnan(hi.y));
  }
  ku::float3 keep{0, 0, 0}, keep2{0, 0, 0};
  ku::minMax(nullptr, 0, keep, keep2);  // an empty mesh keeps the caller's zero box
  EXPECT_EQ(keep.x, 0);
  EXPECT_EQ(keep2.z, 0);
}

}  // namespace
