// 8- and 16-bit normalised conversions: the stated codes and values, the effect of decoding
// by a product instead of a quotient, and the round trips of every code.
#include <gtest/gtest.h>

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "conv_reference.h"
#include "isa_param.h"
#include "sweep.h"

namespace {

using kuref::bitsOf;
using kuref::floatOf;
using kutest::Isa;

// The five codes through one interface: encode and decode n values as int32 codes.
struct Codec {
  const char* name;
  int32_t minCode, maxCode, largest;  // largest: the code of +1.0 (the scale)
  void (*encode)(Isa, int32_t* codes, const float* src, int32_t n);
  void (*decode)(Isa, float* dst, const int32_t* codes, int32_t n);
};

template <class T, void (*Enc0)(T*, const float*, int32_t), void (*Enc1)(T*, const float*, int32_t),
          void (*Enc2)(T*, const float*, int32_t)>
void encodeVia(Isa isa, int32_t* codes, const float* src, int32_t n) {
  std::vector<T> out(static_cast<size_t>(n));
  (isa == Isa::avx512 ? Enc2 : isa == Isa::avx ? Enc1 : Enc0)(out.data(), src, n);
  for (int32_t i = 0; i < n; ++i) codes[i] = out[i];
}

template <class T, void (*Dec0)(float*, const T*, int32_t), void (*Dec1)(float*, const T*, int32_t),
          void (*Dec2)(float*, const T*, int32_t)>
void decodeVia(Isa isa, float* dst, const int32_t* codes, int32_t n) {
  std::vector<T> in(codes, codes + n);
  (isa == Isa::avx512 ? Dec2 : isa == Isa::avx ? Dec1 : Dec0)(dst, in.data(), n);
}

#define KU_IMPLS(fn) ku::simd::sse41::fn, ku::simd::avx::fn, ku::simd::avx512::fn
const Codec kSnorm8{"snorm8",
                    -128,
                    127,
                    127,
                    encodeVia<int8_t, KU_IMPLS(floatToSnorm8)>,
                    decodeVia<int8_t, KU_IMPLS(snorm8ToFloat)>};
const Codec kUnorm8{"unorm8",
                    0,
                    255,
                    255,
                    encodeVia<uint8_t, KU_IMPLS(floatToUnorm8)>,
                    decodeVia<uint8_t, KU_IMPLS(unorm8ToFloat)>};
const Codec kBiased{"biased unorm8",
                    0,
                    255,
                    255,
                    encodeVia<uint8_t, KU_IMPLS(floatToUnorm8Biased)>,
                    decodeVia<uint8_t, KU_IMPLS(unorm8BiasedToFloat)>};
const Codec kSnorm16{"snorm16",
                     -32768,
                     32767,
                     32767,
                     encodeVia<int16_t, KU_IMPLS(floatToSnorm16)>,
                     decodeVia<int16_t, KU_IMPLS(snorm16ToFloat)>};
const Codec kUnorm16{"unorm16",
                     0,
                     65535,
                     65535,
                     encodeVia<uint16_t, KU_IMPLS(floatToUnorm16)>,
                     decodeVia<uint16_t, KU_IMPLS(unorm16ToFloat)>};
#undef KU_IMPLS
const Codec* const kCodecs[] = {&kSnorm8, &kUnorm8, &kBiased, &kSnorm16, &kUnorm16};

class NormCodes : public kutest::IsaTest {
protected:
  int32_t encodeOne(const Codec& c, float x) {
    int32_t code;
    c.encode(isa(), &code, &x, 1);
    return code;
  }
  float decodeOne(const Codec& c, int32_t code) {
    float x;
    c.decode(isa(), &x, &code, 1);
    return x;
  }
  // Decodes every code of the type.
  std::vector<float> decodeAll(const Codec& c, std::vector<int32_t>& codes) {
    codes.clear();
    for (int32_t k = c.minCode; k <= c.maxCode; ++k) codes.push_back(k);
    std::vector<float> values(codes.size());
    c.decode(isa(), values.data(), codes.data(), int32_t(codes.size()));
    return values;
  }
};

TEST_P(NormCodes, EncodeTheStatedCodes) {
  const float inf = std::numeric_limits<float>::infinity(),
              nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in;
    int32_t codes[5];  // snorm8, unorm8, biased unorm8, snorm16, unorm16
  };
  const Case cases[] = {
      {nan, {-127, 0, 0, -32767, 0}},
      {inf, {127, 255, 255, 32767, 65535}},
      {2.0f, {127, 255, 255, 32767, 65535}},
      {-inf, {-127, 0, 0, -32767, 0}},
      {-2.0f, {-127, 0, 0, -32767, 0}},
      {1.0f, {127, 255, 255, 32767, 65535}},
      {-1.0f, {-127, 0, 0, -32767, 0}},
      {0.0f, {0, 0, 127, 0, 0}},
      {-0.0f, {0, 0, 127, 0, 0}},
      {0.5f, {63, 127, 191, 16383, 32767}},
      {-0.5f, {-63, 0, 63, -16383, 0}},
      {0.999f, {126, 254, 254, 32734, 65469}},
      // The largest float below 1 misses the top code, except in the biased code where
      // y x 0.5 + 0.5 rounds up to 1.
      {floatOf(0x3f7fffff), {126, 254, 255, 32766, 65534}},
      {floatOf(0x00000001), {0, 0, 127, 0, 0}},
      {floatOf(0x80000001), {0, 0, 127, 0, 0}},
  };
  for (const Case& c : cases)
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(encodeOne(*kCodecs[i], c.in), c.codes[i]) << kCodecs[i]->name << " of " << c.in;
}

TEST_P(NormCodes, DecodeTheStatedValues) {
  struct Case {
    const Codec* codec;
    int32_t code;
    uint32_t bits;
  };
  const Case cases[] = {
      {&kSnorm8, -128, 0xbf810204},
      {&kSnorm8, -127, bitsOf(-1.0f)},
      {&kSnorm8, 127, bitsOf(1.0f)},
      {&kSnorm8, -104, bitsOf(-0.8188976049423218f)},
      {&kUnorm8, 255, bitsOf(1.0f)},
      {&kUnorm8, 3, bitsOf(0.011764707043766975f)},
      {&kBiased, 0, bitsOf(-1.0f)},
      {&kBiased, 255, bitsOf(1.0f)},
      {&kBiased, 128, bitsOf(0.003921627998352051f)},
      {&kBiased, 127, bitsOf(-0.0039215087890625f)},
      {&kSnorm16, -32768, 0xbf800100},
      {&kSnorm16, -32767, bitsOf(-1.0f)},
      {&kSnorm16, 32767, bitsOf(1.0f)},
      {&kUnorm16, 65535, bitsOf(1.0f)},
      {&kUnorm16, 257, bitsOf(0.003921568393707275f)},
      {&kSnorm8, 0, 0},
      {&kUnorm8, 0, 0},
      {&kSnorm16, 0, 0},
      {&kUnorm16, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bitsOf(decodeOne(*c.codec, c.code)), c.bits) << c.codec->name << " code " << c.code;
}

// Decoding multiplies by the float nearest to 1/scale; the stated number of codes then miss
// the correctly rounded quotient, each by one unit in the last place. A wrong constant or a
// division shows up here.
TEST_P(NormCodes, DecodedProductsMissTheQuotientForTheStatedCodes) {
  struct Case {
    const Codec* codec;
    int32_t differing;
  };
  for (const Case& c :
       {Case{&kSnorm8, 16}, Case{&kUnorm8, 126}, Case{&kSnorm16, 1536}, Case{&kUnorm16, 512}}) {
    std::vector<int32_t> codes;
    const std::vector<float> values = decodeAll(*c.codec, codes);
    int32_t differing = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
      const float quotient = float(double(codes[i]) / c.codec->largest);
      if (values[i] == quotient) continue;
      ++differing;
      EXPECT_EQ(std::abs(int64_t(bitsOf(values[i])) - int64_t(bitsOf(quotient))), 1) << codes[i];
    }
    if (c.codec == &kSnorm8) {
      EXPECT_EQ(bitsOf(values[-104 + 128]), bitsOf(-0.8188976049423218f));
    }
    EXPECT_EQ(differing, c.differing) << c.codec->name;
  }
  // The biased decoder against 2k/255 - 1: the subtraction of 1 cancels leading bits near 0.
  std::vector<int32_t> codes;
  const std::vector<float> values = decodeAll(kBiased, codes);
  int32_t differing = 0;
  int64_t worst = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const float exact = float(2.0 * codes[i] / 255.0 - 1.0);
    const int64_t ulps = std::abs(int64_t(bitsOf(values[i])) - int64_t(bitsOf(exact)));
    differing += ulps != 0;
    worst = std::max(worst, ulps);
  }
  EXPECT_EQ(differing, 207);
  EXPECT_EQ(worst, 129);
}

// Decode every code, encode it again: the stated codes come back one step toward zero.
TEST_P(NormCodes, EveryCodeRoundTripsAsStated) {
  for (const Codec* c : kCodecs) {
    std::vector<int32_t> codes;
    const std::vector<float> values = decodeAll(*c, codes);
    std::vector<int32_t> back(codes.size());
    c->encode(isa(), back.data(), values.data(), int32_t(codes.size()));
    std::vector<int32_t> changed;  // codes that do not come back, positive side for signed codes
    int32_t changedNegative = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
      const int32_t k = codes[i];
      if (back[i] == k) continue;
      if (k == c->minCode && c->minCode < 0) {
        EXPECT_EQ(back[i], -c->maxCode) << c->name << ": the most negative code comes back as -max";
        continue;
      }
      EXPECT_EQ(back[i], k > 0 ? k - 1 : k + 1)
          << c->name << " code " << k << " moves one step toward zero";
      if (k > 0)
        changed.push_back(k);
      else
        ++changedNegative;
    }
    SCOPED_TRACE(c->name);
    if (c == &kUnorm8) {
      EXPECT_TRUE(changed.empty());
    }
    if (c == &kSnorm8) {
      EXPECT_EQ(changed, (std::vector<int32_t>{9, 13, 18, 26, 36, 52, 72, 104}));
      EXPECT_EQ(changedNegative, 8);
    }
    if (c == &kBiased) {
      ASSERT_EQ(changed.size(), 47u);
      EXPECT_EQ(changed.front(), 1);
      EXPECT_EQ(changed.back(), 47);
    }
    if (c == &kSnorm16) {
      ASSERT_EQ(changed.size() + changedNegative, 1536u);
      EXPECT_EQ(changed.front(), 513);
    }
    if (c == &kUnorm16) {
      ASSERT_EQ(changed.size(), 512u);
      EXPECT_EQ(changed.front(), 257);
    }
  }
}

KU_INSTANTIATE_ISA(NormCodes);

// AVX-512 fuses the biased code's y x 0.5 + 0.5 and t x 2 - 1; the other builds round the
// product first. Held against the fused instruction on every float of -1..1 (the clamp's
// range) and every code, for machines where the AVX-512 build cannot run.
__attribute__((target("fma"))) float fusedMulAdd(float a, float b, float c) {
  return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
}

TEST(NormModel, FusedBiasedStepsGiveTheSameBitsOnEveryFloat) {
  if (!__builtin_cpu_supports("fma")) GTEST_SKIP() << "processor without fused multiply-add";
  constexpr uint64_t kMagnitudes = 0x3f800001;  // +0 up to 1.0
  const uint64_t bad =
      kutest::sweepInChunks(2 * kMagnitudes, 1u << 16, [](uint64_t begin, uint32_t count) {
        uint64_t mismatches = 0;
        for (uint64_t i = begin; i < begin + count; ++i) {
          const float y =
              floatOf(uint32_t(i % kMagnitudes) | (i >= kMagnitudes ? 0x80000000u : 0u));
          mismatches += bitsOf(fusedMulAdd(y, 0.5f, 0.5f)) != bitsOf(y * 0.5f + 0.5f);
        }
        return mismatches;
      });
  EXPECT_EQ(bad, 0u);
  for (int32_t k = 0; k <= 255; ++k) {
    const float t = float(k) * floatOf(0x3b808081);
    EXPECT_EQ(bitsOf(fusedMulAdd(t, 2.0f, -1.0f)), bitsOf((t + t) + -1.0f)) << k;
  }
}

}  // namespace
