// Properties every conversion kernel shares, checked for all sixteen in every implementation
// against the scalar reference models.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "conv_kernels.h"
#include "conv_reference.h"
#include "guarded.h"
#include "isa_param.h"

namespace {

using kutest::ConvKernel;
using kutest::Guarded;

std::string hex(const uint8_t* p, int32_t bytes) {
  std::string s;
  char b[4];
  for (int32_t i = bytes - 1; i >= 0; --i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Compares n output elements with the reference; describes the first difference.
::testing::AssertionResult sameOutput(const ConvKernel& k, const uint8_t* src, const uint8_t* got,
                                      const uint8_t* want, int32_t n) {
  int32_t bad = 0, first = -1;
  for (int32_t i = 0; i < n; ++i)
    if (std::memcmp(got + size_t(i) * k.dstBytes, want + size_t(i) * k.dstBytes, k.dstBytes) != 0) {
      if (first < 0) first = i;
      ++bad;
    }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << k.name << ": " << bad << " of " << n << " elements differ; first at " << first
         << ": source 0x" << hex(src + size_t(first) * k.srcBytes, k.srcBytes) << " gave 0x"
         << hex(got + size_t(first) * k.dstBytes, k.dstBytes) << ", reference 0x"
         << hex(want + size_t(first) * k.dstBytes, k.dstBytes);
}

// Random sources: encoders get floats mostly in -1.5..1.5 with specials mixed in.
void fillSource(const ConvKernel& k, uint8_t* p, int32_t n, std::mt19937& rng) {
  if (!k.encoder) {
    for (size_t i = 0; i < size_t(n) * k.srcBytes; ++i) p[i] = uint8_t(rng());
    return;
  }
  std::uniform_real_distribution<float> range(-1.5f, 1.5f);
  for (int32_t i = 0; i < n; ++i) {
    float x = range(rng);
    if (rng() % 8 == 0) x = kuref::floatOf(uint32_t(rng()));
    std::memcpy(p + size_t(i) * 4, &x, 4);
  }
}

class Conversions : public kutest::IsaTest {};

TEST_P(Conversions, TailsTouchOnlyTheCountedElements) {
  std::mt19937 rng(1);
  for (const ConvKernel& k : kutest::convKernels()) {
    for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 20, 23, 31, 32, 33, 47, 100}) {
      using Side = Guarded<uint8_t>::Side;
      for (const auto& [side, misalign] :
           {std::pair{Side::after, 0}, std::pair{Side::after, 1}, std::pair{Side::before, 0},
            std::pair{Side::before, 1}}) {
        // Both arrays end at an inaccessible page, or start right after one (one byte later
        // when misaligned): one byte read or written past that end of the count faults.
        Guarded<uint8_t> src{size_t(n) * k.srcBytes + misalign, side};
        Guarded<uint8_t> dst{size_t(n) * k.dstBytes + misalign, side};
        uint8_t* s = src.data() + misalign;
        uint8_t* d = dst.data() + misalign;
        fillSource(k, s, n, rng);
        std::memset(d, 0xAA, size_t(n) * k.dstBytes);
        k.call(isa(), d, s, n);
        const auto want = kutest::referenceOutput(k, isa(), s, n);
        EXPECT_TRUE(sameOutput(k, s, d, want.data(), n))
            << "n = " << n << ", misaligned by " << misalign
            << (side == Side::after ? ", guard after" : ", guard before");
      }
    }
  }
}

TEST_P(Conversions, CountZeroOrNegativeTouchesNothing) {
  for (const ConvKernel& k : kutest::convKernels())
    for (int32_t n : {0, -1, -16, INT32_MIN}) k.call(isa(), nullptr, nullptr, n);  // would fault
}

TEST_P(Conversions, InPlaceGivesTheSameCodesAsASeparateDestination) {
  std::mt19937 rng(2);
  for (const ConvKernel& k : kutest::convKernels()) {
    if (!k.inPlace) continue;
    for (int32_t n : {5, 16, 53}) {
      std::vector<uint8_t> src(size_t(n) * k.srcBytes), separate(size_t(n) * k.dstBytes);
      fillSource(k, src.data(), n, rng);
      k.call(isa(), separate.data(), src.data(), n);
      std::vector<uint8_t> buffer = src;
      k.call(isa(), buffer.data(), buffer.data(), n);
      EXPECT_EQ(0, std::memcmp(buffer.data(), separate.data(), separate.size()))
          << k.name << " n = " << n;
    }
  }
}

// Encoders around every point where the result changes (every half tie, every code
// boundary); decoders on every code (a sample of the snorm32 codes).
TEST_P(Conversions, MatchTheReferenceOnEveryCodeAndBoundary) {
  for (const ConvKernel& k : kutest::convKernels()) {
    const std::vector<uint8_t> src = k.interestingSources();
    const int32_t n = int32_t(src.size() / k.srcBytes);
    std::vector<uint8_t> got(size_t(n) * k.dstBytes);
    k.call(isa(), got.data(), src.data(), n);
    const auto want = kutest::referenceOutput(k, isa(), src.data(), n);
    EXPECT_TRUE(sameOutput(k, src.data(), got.data(), want.data(), n));
  }
}

KU_INSTANTIATE_ISA(Conversions);

// Each dispatch entry passes its arguments unchanged to the same kernel of the implementation
// this processor runs.
TEST(ConversionDispatch, EntriesRunTheKernelOfThisProcessorsImplementation) {
  ku::simd::isaLevel();
  const int32_t level = ku::simd::detail::cachedLevel();
  const kutest::Isa isa = level >= 5   ? kutest::Isa::avx512
                          : level >= 2 ? kutest::Isa::avx
                                       : kutest::Isa::sse41;
  std::mt19937 rng(3);
  for (const ConvKernel& k : kutest::convKernels()) {
    const int32_t n = 37;
    std::vector<uint8_t> src(size_t(n) * k.srcBytes), got(size_t(n) * k.dstBytes);
    fillSource(k, src.data(), n, rng);
    k.dispatch(got.data(), src.data(), n);
    const auto want = kutest::referenceOutput(k, isa, src.data(), n);
    EXPECT_TRUE(sameOutput(k, src.data(), got.data(), want.data(), n));
  }
}

}  // namespace
