// 24- and 32-bit signed normalised conversions: the stated codes and values, and the round
// trips of every snorm24 code and of the snorm32 codes below 2^24 in magnitude.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "conv_reference.h"
#include "isa_param.h"
#include "sweep.h"

namespace {

using kuref::bitsOf;
using kuref::floatOf;
using Bytes3 = std::array<uint8_t, 3>;

class Snorm24And32 : public kutest::IsaTest {
protected:
  // Each helper wraps one value in a one-element call to the kernel for the test's instruction
  // set, so the tables below can check codes and values one at a time.
  int32_t toSnorm32(float x) {
    int32_t q;
    KU_CALL(isa(), floatToSnorm32, &q, &x, 1);
    return q;
  }
  Bytes3 toSnorm24(float x) {
    // Bytes the encoder fails to write keep 0x5a, so a skipped byte fails the comparison instead
    // of matching by chance.
    Bytes3 b{0x5a, 0x5a, 0x5a};
    KU_CALL(isa(), floatToSnorm24, b.data(), &x, 1);
    return b;
  }
  float fromSnorm32(int32_t v) {
    float x;
    KU_CALL(isa(), snorm32ToFloat, &x, &v, 1);
    return x;
  }
  float fromSnorm24(Bytes3 b) {
    float x;
    KU_CALL(isa(), snorm24ToFloat, &x, b.data(), 1);
    return x;
  }
};

TEST_P(Snorm24And32, EncodeTheStatedCodes) {
  const float inf = std::numeric_limits<float>::infinity(),
              nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in;
    int32_t snorm32;
    Bytes3 snorm24;  // low byte first
  };
  // Worked example: 0.5 × 2147483647 = 1073741823.5 truncates to 1073741823 = 0x3fffffff, and
  // snorm24 keeps its upper three bytes, stored as {0xff, 0xff, 0x3f}. NaN lands on the negative
  // end.
  const Case cases[] = {
      {1.0f, 2147483647, {0xff, 0xff, 0x7f}},
      {inf, 2147483647, {0xff, 0xff, 0x7f}},
      {-1.0f, -2147483647, {0x00, 0x00, 0x80}},
      {-2.0f, -2147483647, {0x00, 0x00, 0x80}},
      {-inf, -2147483647, {0x00, 0x00, 0x80}},
      {nan, -2147483647, {0x00, 0x00, 0x80}},
      {0.5f, 1073741823, {0xff, 0xff, 0x3f}},
      {-0.5f, -1073741823, {0x00, 0x00, 0xc0}},
      {0.0f, 0, {0, 0, 0}},
      {-0.0f, 0, {0, 0, 0}},
      // Dropping the low byte floors: any product of -1 or less gives -1 in snorm24.
      {-1e-9f, -2, {0xff, 0xff, 0xff}},
      {1e-9f, 2, {0, 0, 0}},
      {floatOf(0x00000001), 0, {0, 0, 0}},
      {floatOf(0x80000001), 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toSnorm32(c.in), c.snorm32) << c.in;
    EXPECT_EQ(toSnorm24(c.in), c.snorm24) << c.in;
  }
}

TEST_P(Snorm24And32, DecodeTheStatedValues) {
  // Each listed snorm24 value is the signed 24-bit code times 2^-23. For example, 0x7fffff gives 1
  // - 2^-23, so the top code never decodes to exactly 1.0, while 0x800000 gives exactly -1.
  const std::pair<Bytes3, float> snorm24[] = {
      {{0xff, 0xff, 0x7f}, 1.0f - 0x1p-23f},
      {{0x00, 0x00, 0x80}, -1.0f},
      {{0x01, 0x00, 0x80}, -(1.0f - 0x1p-23f)},
      {{0x00, 0x00, 0x40}, 0.5f},
      {{0x00, 0x00, 0xc0}, -0.5f},
      {{0xff, 0xff, 0x3f}, 0.5f - 0x1p-23f},
      {{0x01, 0x00, 0x00}, 0x1p-23f},
      {{0xff, 0xff, 0xff}, -0x1p-23f},
      {{0, 0, 0}, 0.0f},
  };
  // Comparing bits makes the check exact and tells +0 from -0.
  for (const auto& [bytes, value] : snorm24)
    EXPECT_EQ(bitsOf(fromSnorm24(bytes)), bitsOf(value)) << value;
  // snorm32 values are the code times 2^-31 rounded to float: 2147483647 rounds up to 1.0, and
  // both -2^31 and -(2^31 - 1) give -1.0.
  const std::pair<int32_t, float> snorm32[] = {
      {2147483647, 1.0f}, {-2147483647, -1.0f}, {INT32_MIN, -1.0f}, {1, 0x1p-31f}, {0, 0.0f}};
  for (const auto& [code, value] : snorm32)
    EXPECT_EQ(bitsOf(fromSnorm32(code)), bitsOf(value)) << code;
}

TEST_P(Snorm24And32, FloatsRoundTripAsStated) {
  EXPECT_EQ(fromSnorm32(toSnorm32(1.0f)), 1.0f);
  // 1.0 encodes to 0x7fffff, which decodes to 1 - 2^-23, so only the snorm24 round trip loses the
  // top.
  EXPECT_EQ(fromSnorm24(toSnorm24(1.0f)), 1.0f - 0x1p-23f);
  EXPECT_EQ(fromSnorm32(toSnorm32(-1.0f)), -1.0f);
  EXPECT_EQ(fromSnorm24(toSnorm24(-1.0f)), -1.0f);
}

// Every positive snorm24 code comes back one lower; zero and every negative code come back.
TEST_P(Snorm24And32, EverySnorm24CodeRoundTripsAsStated) {
  constexpr int32_t n = 1 << 24;
  std::vector<uint8_t> codes(size_t(n) * 3), back(size_t(n) * 3);
  // Codes are packed low byte first, the layout the kernels read.
  for (int32_t c = 0; c < n; ++c)
    codes[3 * size_t(c)] = uint8_t(c), codes[3 * size_t(c) + 1] = uint8_t(c >> 8),
              codes[3 * size_t(c) + 2] = uint8_t(c >> 16);
  std::vector<float> values(n);
  // One call over all 2^24 codes runs the kernels' bulk paths and not just single values.
  KU_CALL(isa(), snorm24ToFloat, values.data(), codes.data(), n);
  KU_CALL(isa(), floatToSnorm24, back.data(), values.data(), n);
  int32_t wrong = 0;
  for (int32_t c = 0; c < n; ++c) {
    // Sign-extends the 24-bit code. For example, c = 0x800000 becomes 0x80000000 after the left
    // shift and -8388608 after the arithmetic right shift.
    const int32_t s = int32_t(uint32_t(c) << 8) >> 8;
    // Worked example: 0x7fffff decodes to 1 - 2^-23; times 2147483647 that is just under
    // 0x7fffff00 - 1 + 1, truncating to 0x7ffffeff, whose upper bytes give 0x7ffffe. On the
    // negative side the product truncates toward zero to 0x80000101, and dropping the low byte
    // floors it back to 0x800001.
    const int32_t expected = s > 0 ? s - 1 : s;
    const int32_t got =
        int32_t(uint32_t(back[3 * size_t(c)]) << 8 | uint32_t(back[3 * size_t(c) + 1]) << 16 |
                uint32_t(back[3 * size_t(c) + 2]) << 24) >>
        8;
    // Only the first five mismatches are reported, but every one is counted.
    if (got != expected && ++wrong <= 5)
      ADD_FAILURE() << "snorm24 " << s << " came back as " << got;
  }
  EXPECT_EQ(wrong, 0);
}

// snorm32 codes below 2^24 in magnitude come back one step toward zero; the extremes come back
// unchanged, and -2^31 as -(2^31 - 1).
TEST_P(Snorm24And32, Snorm32CodesRoundTripAsStated) {
  std::vector<int32_t> codes;
  // Codes below 2^24 in magnitude decode exactly. Encoding multiplies by 2^31 - 1, which gives v -
  // v × 2^-31, and truncation moves that one step toward zero; for example, 5 comes back as 4.
  for (int32_t v = -(1 << 24) + 1; v < (1 << 24); ++v) codes.push_back(v);
  codes.insert(codes.end(), {2147483647, -2147483647, INT32_MIN});
  const int32_t n = int32_t(codes.size());
  std::vector<float> values(n);
  std::vector<int32_t> back(n);
  KU_CALL(isa(), snorm32ToFloat, values.data(), codes.data(), n);
  KU_CALL(isa(), floatToSnorm32, back.data(), values.data(), n);
  int32_t wrong = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = codes[i];
    const int32_t expected = v == INT32_MIN            ? -2147483647
                             : v > 0 && v < (1 << 24)  ? v - 1
                             : v < 0 && v > -(1 << 24) ? v + 1
                                                       : v;
    if (back[i] != expected && ++wrong <= 5)
      ADD_FAILURE() << "snorm32 " << v << " came back as " << back[i];
  }
  EXPECT_EQ(wrong, 0);
}

// Every float of -1..1 (everything else clamps to its ends): the double-precision product
// truncates exactly like the exact product, and snorm24 keeps its upper three bytes. Left out
// of the emulated-processor runs (*EveryFloat*).
TEST_P(Snorm24And32, EncodeEveryFloatOfTheUnitRangeAsTheExactProduct) {
  constexpr uint64_t kMagnitudes = 0x3f800001;  // +0 up to 1.0, then the same negated
  constexpr uint32_t kChunk = 1u << 15;
  const uint64_t bad =
      kutest::sweepInChunks(2 * kMagnitudes, kChunk, [&](uint64_t begin, uint32_t count) {
        // With thread_local, each thread gets its own buffers, allocated once, so chunks handled
        // on different threads never share one.
        thread_local std::vector<uint32_t> src(kChunk);
        thread_local std::vector<int32_t> q(kChunk);
        thread_local std::vector<uint8_t> packed(3 * kChunk);
        for (uint32_t i = 0; i < count; ++i) {
          const uint64_t k = begin + i;
          // Indices past kMagnitudes reuse the same magnitudes with the sign bit set, so -0 up to
          // -1.0 are covered too.
          src[i] = k < kMagnitudes ? uint32_t(k) : uint32_t(k - kMagnitudes) | 0x80000000u;
        }
        const auto* x = reinterpret_cast<const float*>(src.data());
        KU_CALL(isa(), floatToSnorm32, q.data(), x, int32_t(count));
        KU_CALL(isa(), floatToSnorm24, packed.data(), x, int32_t(count));
        uint64_t mismatches = 0;
        for (uint32_t i = 0; i < count; ++i) {
          const int32_t want = kuref::snorm32Encode(floatOf(src[i]));
          // The three packed bytes are moved into the top of a word, so they must equal the
          // snorm32 code with its low byte cleared.
          const uint32_t upper = uint32_t(packed[3 * i]) << 8 | uint32_t(packed[3 * i + 1]) << 16 |
                                 uint32_t(packed[3 * i + 2]) << 24;
          // A float wrong in both outputs counts twice.
          mismatches += (q[i] != want) + (upper != (uint32_t(want) & 0xffffff00u));
        }
        return mismatches;
      });
  EXPECT_EQ(bad, 0u);
}

KU_INSTANTIATE_ISA(Snorm24And32);

}  // namespace
