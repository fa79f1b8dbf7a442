// Half-precision conversions: the stated values, every half word, the round trip, and every
// float through the encoder against the rounding model of each implementation.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cstring>
#include <vector>

#include "conv_reference.h"
#include "isa_param.h"
#include "sweep.h"

namespace {

using kuref::bitsOf;
using kuref::floatOf;
using kuref::HalfRounding;

class Half : public kutest::IsaTest {
protected:
  bool hardware() const { return isa() == kutest::Isa::avx512; }
  uint16_t encode(uint32_t bits) {
    const float x = floatOf(bits);
    uint16_t h = 0xdead;
    KU_CALL(isa(), floatToHalf, &h, &x, 1);
    return h;
  }
  uint32_t decode(uint16_t h) {
    float x = 0;
    KU_CALL(isa(), halfToFloat, &x, &h, 1);
    return bitsOf(x);
  }
};

TEST_P(Half, EncodesTheStatedValues) {
  struct Case {
    uint32_t in;
    uint16_t software, hardware;  // SSE4.1 and AVX; AVX-512
  };
  const Case cases[] = {
      {0x00000000, 0x0000, 0x0000},
      {0x80000000, 0x8000, 0x8000},  // +0, -0
      {0x3f800000, 0x3c00, 0x3c00},
      {0x477fe000, 0x7bff, 0x7bff},  // 1, 65504
      {0x477fefff, 0x7bff, 0x7bff},
      {0x477ff000, 0x7c00, 0x7c00},  // below 65520, 65520
      {bitsOf(-1e9f), 0xfc00, 0xfc00},
      {0x7f800000, 0x7c00, 0x7c00},
      {0x38800000, 0x0400, 0x0400},
      {0x33800000, 0x0001, 0x0001},  // 2^-14, 2^-24
      {0x32800000, 0x0000, 0x0000},
      {0xb2800000, 0x8000, 0x8000},  // +-2^-26
      {0x7fc00000, 0x7e00, 0x7e00},
      {0xffc00000, 0xfe00, 0xfe00},
      {0x7f800001, 0x7e00, 0x7e00},
      // Ties: away from zero in software, to even in hardware, unless both agree.
      {0x3f801000, 0x3c01, 0x3c00},
      {0x33000000, 0x0001, 0x0000},
      {0x3f803000, 0x3c02, 0x3c02},
      {0x7fffe000, 0x7e00, 0x7fff},  // NaN payload: dropped in software, kept in hardware
  };
  for (const Case& c : cases)
    EXPECT_EQ(encode(c.in), hardware() ? c.hardware : c.software) << std::hex << "input 0x" << c.in;
}

TEST_P(Half, DecodesTheStatedValues) {
  struct Case {
    uint16_t in;
    uint32_t software, hardware;
  };
  const Case cases[] = {
      {0x0000, 0x00000000, 0x00000000},
      {0x8000, 0x80000000, 0x80000000},
      {0x0001, 0x33800000, 0x33800000},
      {0x03ff, bitsOf(1023.0f / 16777216.0f), bitsOf(1023.0f / 16777216.0f)},
      {0x0400, 0x38800000, 0x38800000},
      {0x3c00, 0x3f800000, 0x3f800000},
      {0x7bff, 0x477fe000, 0x477fe000},
      {0x7c00, 0x7f800000, 0x7f800000},
      {0xfc00, 0xff800000, 0xff800000},
      {0x7e00, 0x7fc00000, 0x7fc00000},
      // Signalling NaNs stay signalling in software; hardware quiets them.
      {0x7c01, 0x7f802000, 0x7fc02000},
      {0xfdff, 0xffbfe000, 0xffffe000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode(c.in), hardware() ? c.hardware : c.software) << std::hex << "half 0x" << c.in;
}

TEST_P(Half, EveryNonNaNHalfSurvivesTheRoundTrip) {
  std::vector<uint16_t> halves, back(0x10000);
  for (uint32_t h = 0; h < 0x10000; ++h)
    if ((h & 0x7c00) != 0x7c00 || (h & 0x3ff) == 0) halves.push_back(uint16_t(h));
  std::vector<float> floats(halves.size());
  const int32_t n = int32_t(halves.size());
  KU_CALL(isa(), halfToFloat, floats.data(), halves.data(), n);
  KU_CALL(isa(), floatToHalf, back.data(), floats.data(), n);
  for (int32_t i = 0; i < n; ++i)
    ASSERT_EQ(back[i], halves[i]) << std::hex << "half 0x" << halves[i];
}

// Subnormal results of the software encoder come from a float multiplication, so a thread that
// flushes them gets signed zeros below 2^-14; decoding never depends on the control state.
TEST_P(Half, FlushToZeroAffectsOnlySoftwareEncodingBelowTheNormalRange) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040);  // flush-to-zero and denormals-are-zero
  const uint16_t tiny = encode(0x38000000), negTiny = encode(0xb5800000),
                 smallest = encode(0x38800000);
  std::vector<uint16_t> halves(0x10000);
  for (uint32_t h = 0; h < 0x10000; ++h) halves[h] = uint16_t(h);
  std::vector<float> flushed(0x10000), plain(0x10000);
  KU_CALL(isa(), halfToFloat, flushed.data(), halves.data(), 0x10000);
  _mm_setcsr(saved);
  KU_CALL(isa(), halfToFloat, plain.data(), halves.data(), 0x10000);
  EXPECT_EQ(0, std::memcmp(flushed.data(), plain.data(), plain.size() * 4));
  EXPECT_EQ(smallest, 0x0400);
  if (!hardware()) {
    EXPECT_EQ(tiny, 0x0000);     // 2^-15
    EXPECT_EQ(negTiny, 0x8000);  // -2^-20
  }
}

// All 2^32 floats against the rounding model (ties away for SSE4.1 and AVX, ties to even with
// NaN payloads for AVX-512). Left out of the emulated-processor runs (*EveryFloat*).
TEST_P(Half, EncodesEveryFloatAsTheRoundingModel) {
  const HalfRounding rounding = hardware() ? HalfRounding::tiesEven : HalfRounding::tiesAway;
  constexpr uint32_t kChunk = 1u << 15;
  const uint64_t bad =
      kutest::sweepInChunks(uint64_t(1) << 32, kChunk, [&](uint64_t begin, uint32_t count) {
        thread_local std::vector<uint32_t> src(kChunk);
        thread_local std::vector<uint16_t> got(kChunk);
        for (uint32_t i = 0; i < count; ++i) src[i] = uint32_t(begin + i);
        KU_CALL(isa(), floatToHalf, got.data(), reinterpret_cast<const float*>(src.data()),
                int32_t(count));
        uint64_t mismatches = 0;
        for (uint32_t i = 0; i < count; ++i)
          mismatches += got[i] != kuref::floatToHalf(src[i], rounding);
        return mismatches;
      });
  EXPECT_EQ(bad, 0u);
}

KU_INSTANTIATE_ISA(Half);

// The ties-to-even model stands for the AVX-512 implementation on machines without AVX-512;
// here it is held against the conversion instructions themselves where the processor has them.
__attribute__((target("f16c"))) uint16_t f16cEncode(uint32_t bits) {
  return uint16_t(_cvtss_sh(floatOf(bits), _MM_FROUND_TO_NEAREST_INT));
}
__attribute__((target("f16c"))) uint32_t f16cDecode(uint16_t h) { return bitsOf(_cvtsh_ss(h)); }

TEST(HalfModel, DecodingMatchesTheConversionInstructionOnEveryHalf) {
  if (!__builtin_cpu_supports("f16c"))
    GTEST_SKIP() << "processor without half-precision conversions";
  for (uint32_t h = 0; h < 0x10000; ++h)
    ASSERT_EQ(kuref::halfToFloat(uint16_t(h), true), f16cDecode(uint16_t(h))) << std::hex << h;
}

TEST(HalfModel, TiesToEvenMatchesTheConversionInstructionOnEveryFloat) {
  if (!__builtin_cpu_supports("f16c"))
    GTEST_SKIP() << "processor without half-precision conversions";
  const uint64_t bad =
      kutest::sweepInChunks(uint64_t(1) << 32, 1u << 16, [](uint64_t begin, uint32_t count) {
        uint64_t mismatches = 0;
        for (uint32_t i = 0; i < count; ++i) {
          const uint32_t b = uint32_t(begin + i);
          mismatches += kuref::floatToHalf(b, HalfRounding::tiesEven) != f16cEncode(b);
        }
        return mismatches;
      });
  EXPECT_EQ(bad, 0u);
}

}  // namespace
