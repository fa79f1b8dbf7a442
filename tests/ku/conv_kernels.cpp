/*
 * Builds the table of conversion kernels that the shared tests iterate over. Each entry pairs a
 * kernel's call and dispatch wrappers with a one-element scalar reference and a generator of
 * packed little-endian source elements. Encoder generators mix a coarse sweep of bit patterns with
 * floats a few steps either side of every point where the code changes. Decoder generators list
 * codes. referenceOutput applies an entry's reference element by element, producing the bytes a
 * kernel call must match.
 */
#include "conv_kernels.h"

#include <cmath>
#include <cstring>

#include "conv_reference.h"
#include "ku/simd/kernels.h"

namespace kutest {
namespace {

using kuref::NormCode;

template <class T>
T readAs(const uint8_t* p) {
  T v;
  // Copying through memcpy reads an element at any byte offset, including the odd offsets the
  // misaligned tests use.
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void writeAs(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

void appendFloat(std::vector<uint8_t>& out, float x) {
  uint8_t b[4];
  std::memcpy(b, &x, 4);
  out.insert(out.end(), b, b + 4);
}

// x and its neighbours up to `ulps` floats away on each side, both signs.
void appendAround(std::vector<uint8_t>& out, float x, int ulps) {
  // Each sign yields 1 + 2 × ulps floats: x itself, then pairs stepping one float further down and
  // up. With ulps 2 that is 5 per sign, 10 in all.
  for (float sign : {1.0f, -1.0f}) {
    float lo = sign * x, hi = sign * x;
    appendFloat(out, lo);
    for (int i = 0; i < ulps; ++i) {
      lo = std::nextafter(lo, -INFINITY);
      hi = std::nextafter(hi, INFINITY);
      appendFloat(out, lo);
      appendFloat(out, hi);
    }
  }
}

// Specials and a spread over every bit pattern: NaNs, infinities, huge and tiny values.
void appendSpread(std::vector<uint8_t>& out) {
  // The stride 65537 reaches 0xffffffff exactly after 65535 steps, so 65536 patterns are taken.
  // Each has equal upper and lower 16 bits, so every sign and exponent combination appears.
  for (uint64_t b = 0; b <= 0xffffffffull; b += 65537)
    appendFloat(out, kuref::floatOf(uint32_t(b)));
  for (uint32_t b : {0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00000u, 0x7f800001u, 0x80000000u,
                     0x00000001u, 0x80000001u, 0x007fffffu, 0x3f7fffffu, 0xbf7fffffu, 0x3f800001u})
    appendFloat(out, kuref::floatOf(b));
}

// Encoders change their result where y x scale crosses an integer: at k / scale.
std::vector<uint8_t> normBoundaries(float scale, float biasedScale) {
  std::vector<uint8_t> out;
  appendSpread(out);
  // k runs over every code up to the scale. With a scale of 255 that is 256 boundaries, each
  // surrounded by two floats on either side in both signs.
  for (int32_t k = 0; k <= int32_t(scale); ++k) appendAround(out, float(k) / scale, 2);
  // Biased: the clamped value passes through y x 0.5 + 0.5 first.
  if (biasedScale != 0)
    for (int32_t k = 0; k <= 255; ++k) appendAround(out, float(k) / biasedScale * 2.0f - 1.0f, 2);
  return out;
}

std::vector<uint8_t> halfBoundaries() {
  std::vector<uint8_t> out;
  appendSpread(out);
  // Every half, and every midpoint between neighbouring halves (the ties), with neighbours.
  for (uint32_t h = 0; h < 0x7c00; ++h) {
    const float a = kuref::floatOf(kuref::halfToFloat(uint16_t(h), false));
    // The step after the largest finite half is taken as 65536, so the last midpoint is where
    // rounding reaches infinity.
    const float b =
        h + 1 == 0x7c00 ? 65536.0f : kuref::floatOf(kuref::halfToFloat(uint16_t(h + 1), false));
    appendAround(out, a, 1);
    appendAround(out, a + (b - a) / 2, 1);
  }
  return out;
}

std::vector<uint8_t> allCodes(int32_t bytes) {
  // bytes is 1, 2 or 3 here, giving 256, 65536 or 16777216 codes. Three bytes makes a 48 MiB
  // buffer.
  const uint32_t count = 1u << (8 * bytes);
  std::vector<uint8_t> out(size_t(count) * bytes);
  for (uint32_t c = 0; c < count; ++c)
    std::memcpy(&out[size_t(c) * bytes], &c, bytes);  // little-endian
  return out;
}

std::vector<uint8_t> snorm32Codes() {
  std::vector<uint8_t> out;
  auto add = [&](int64_t v) {
    const int32_t c = int32_t(v);
    uint8_t b[4];
    std::memcpy(b, &c, 4);
    out.insert(out.end(), b, b + 4);
  };
  // Every code within 2^16 of zero (131073 of them), then a stride of 4093 across the full range,
  // then the four extreme codes, which the stride need not hit.
  for (int64_t v = -(1 << 16); v <= (1 << 16); ++v) add(v);
  for (int64_t v = INT32_MIN; v <= INT32_MAX; v += 4093) add(v);
  for (int64_t v :
       {int64_t(INT32_MIN), int64_t(INT32_MIN) + 1, int64_t(INT32_MAX), int64_t(INT32_MAX) - 1})
    add(v);
  return out;
}

template <const NormCode& C, class T>
void encodeNormRef(Isa, uint8_t* dst, const uint8_t* src) {
  // The isa argument is ignored, so one reference serves every implementation; the int32_t result
  // is narrowed to the element type T.
  writeAs<T>(dst, T(kuref::normEncode(C, readAs<float>(src))));
}

template <const NormCode& C, class T>
void decodeNormRef(Isa, uint8_t* dst, const uint8_t* src) {
  writeAs<float>(dst, kuref::normDecode(C, readAs<T>(src)));
}

template <const NormCode& C>
std::vector<uint8_t> normEncodeSources() {
  // Passing 255 only for biased codes enables the second boundary loop in normBoundaries; zero
  // skips it.
  return normBoundaries(kuref::floatOf(C.scaleBits), C.biased ? 255.0f : 0.0f);
}

#define CONV_CALL(fn, D, S)                                                  \
  [](Isa isa, void* dst, const void* src, int32_t n) {                       \
    KU_CALL(isa, fn, static_cast<D*>(dst), static_cast<const S*>(src), n);   \
  },                                                                         \
      [](void* dst, const void* src, int32_t n) {                            \
        ::ku::simd::fn(static_cast<D*>(dst), static_cast<const S*>(src), n); \
      }

}  // namespace

const std::vector<ConvKernel>& convKernels() {
  using namespace kuref;
  // A function-local static, so the table is built once on the first call and shared by every
  // later test.
  static const std::vector<ConvKernel> kernels = {
      {"floatToHalf", 4, 2, true, true, CONV_CALL(floatToHalf, uint16_t, float),
       [](Isa isa, uint8_t* d, const uint8_t* s) {
         // The expected rounding follows the implementation: AVX-512 ties to even, the others ties
         // away from zero. A tie can therefore expect different half words per isa.
         writeAs<uint16_t>(
             d, floatToHalf(readAs<uint32_t>(s),
                            isa == Isa::avx512 ? HalfRounding::tiesEven : HalfRounding::tiesAway));
       },
       halfBoundaries},
      {"halfToFloat", 2, 4, false, false, CONV_CALL(halfToFloat, float, uint16_t),
       [](Isa isa, uint8_t* d, const uint8_t* s) {
         // Only the AVX-512 implementation is expected to set the NaN quiet bit when widening.
         writeAs<uint32_t>(d, halfToFloat(readAs<uint16_t>(s), isa == Isa::avx512));
       },
       [] { return allCodes(2); }},
      {"floatToSnorm8", 4, 1, true, true, CONV_CALL(floatToSnorm8, int8_t, float),
       encodeNormRef<kSnorm8, int8_t>, normEncodeSources<kSnorm8>},
      {"snorm8ToFloat", 1, 4, false, false, CONV_CALL(snorm8ToFloat, float, int8_t),
       decodeNormRef<kSnorm8, int8_t>, [] { return allCodes(1); }},
      {"floatToUnorm8", 4, 1, true, true, CONV_CALL(floatToUnorm8, uint8_t, float),
       encodeNormRef<kUnorm8, uint8_t>, normEncodeSources<kUnorm8>},
      {"unorm8ToFloat", 1, 4, false, false, CONV_CALL(unorm8ToFloat, float, uint8_t),
       decodeNormRef<kUnorm8, uint8_t>, [] { return allCodes(1); }},
      {"floatToUnorm8Biased", 4, 1, true, true, CONV_CALL(floatToUnorm8Biased, uint8_t, float),
       encodeNormRef<kUnorm8Biased, uint8_t>, normEncodeSources<kUnorm8Biased>},
      {"unorm8BiasedToFloat", 1, 4, false, false, CONV_CALL(unorm8BiasedToFloat, float, uint8_t),
       decodeNormRef<kUnorm8Biased, uint8_t>, [] { return allCodes(1); }},
      {"floatToSnorm16", 4, 2, true, true, CONV_CALL(floatToSnorm16, int16_t, float),
       encodeNormRef<kSnorm16, int16_t>, normEncodeSources<kSnorm16>},
      {"snorm16ToFloat", 2, 4, false, false, CONV_CALL(snorm16ToFloat, float, int16_t),
       decodeNormRef<kSnorm16, int16_t>, [] { return allCodes(2); }},
      {"floatToUnorm16", 4, 2, true, true, CONV_CALL(floatToUnorm16, uint16_t, float),
       encodeNormRef<kUnorm16, uint16_t>, normEncodeSources<kUnorm16>},
      {"unorm16ToFloat", 2, 4, false, false, CONV_CALL(unorm16ToFloat, float, uint16_t),
       decodeNormRef<kUnorm16, uint16_t>, [] { return allCodes(2); }},
      {"floatToSnorm24", 4, 3, true, true, CONV_CALL(floatToSnorm24, uint8_t, float),
       [](Isa, uint8_t* d, const uint8_t* s) {
         const int32_t v = snorm24Encode(readAs<float>(s));
         // The low three bytes in little-endian order. Since v lies in -2^23 .. 2^23 - 1, they
         // hold its full 24-bit two's complement.
         d[0] = uint8_t(v), d[1] = uint8_t(v >> 8), d[2] = uint8_t(v >> 16);
       },
       [] {
         // Taking every 97th step gives 86481 boundary points up to 2^23, each expanded to ten
         // floats by appendAround.
         std::vector<uint8_t> out;
         appendSpread(out);
         // The code changes every 256 steps of the snorm32 product; sample those steps.
         for (int32_t k = 0; k <= (1 << 23); k += 97)
           appendAround(out, float(double(k) * 256 / 2147483647.0), 2);
         return out;
       }},
      {"snorm24ToFloat", 3, 4, false, false, CONV_CALL(snorm24ToFloat, float, uint8_t),
       [](Isa, uint8_t* d, const uint8_t* s) {
         // The three bytes go to the top of a 32-bit word, and the arithmetic right shift
         // sign-extends bit 23. For example, bytes 00 00 80 give 0x80000000 >> 8 = -2^23.
         const int32_t v =
             int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8;
         writeAs<float>(d, snorm24Decode(v));
       },
       [] { return allCodes(3); }},
      {"floatToSnorm32", 4, 4, true, true, CONV_CALL(floatToSnorm32, int32_t, float),
       [](Isa, uint8_t* d, const uint8_t* s) {
         writeAs<int32_t>(d, snorm32Encode(readAs<float>(s)));
       },
       [] {
         std::vector<uint8_t> out;
         appendSpread(out);
         // Floats k / 2^24 for k a multiple of 257 sample 0 .. 1 in 65281 steps; appendAround's
         // sign loop covers the negative side.
         for (int32_t k = 0; k <= (1 << 24); k += 257) appendAround(out, float(k) / 16777216.0f, 2);
         return out;
       }},
      {"snorm32ToFloat", 4, 4, false, true, CONV_CALL(snorm32ToFloat, float, int32_t),
       [](Isa, uint8_t* d, const uint8_t* s) {
         writeAs<float>(d, snorm32Decode(readAs<int32_t>(s)));
       },
       snorm32Codes},
  };
  return kernels;
}

std::vector<uint8_t> referenceOutput(const ConvKernel& k, Isa isa, const uint8_t* src, int32_t n) {
  // One dstBytes slot per element, filled by the reference with the same isa, since the half
  // models depend on it.
  std::vector<uint8_t> out(size_t(n) * k.dstBytes);
  for (int32_t i = 0; i < n; ++i)
    k.reference(isa, &out[size_t(i) * k.dstBytes], src + size_t(i) * k.srcBytes);
  return out;
}

}  // namespace kutest
