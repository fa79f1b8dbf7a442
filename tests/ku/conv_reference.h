// Scalar reference models of the conversion kernels, one element at a time. The half and
// snorm32 encoders are written from the definition of the result (integer rounding of the
// exact value), not from the kernels' bit tricks, so they check those tricks rather than
// restate them.
#pragma once

#include <cstdint>
#include <cstring>

namespace kuref {

enum class HalfRounding {
  tiesAway,  // SSE4.1 and AVX: ties away from zero, every NaN becomes 0x7e00 with its sign
  tiesEven,  // AVX-512 (conversion instruction): ties to even, NaN payload's top bits kept
};

// The half word nearest to the float with bit pattern `bits` (infinity from 65520 on).
// Inline: exhaustive sweeps call it for every float.
inline uint16_t floatToHalf(uint32_t bits, HalfRounding rounding) {
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
  const uint32_t magnitude = bits & 0x7fffffff;
  if (magnitude > 0x7f800000) {
    if (rounding == HalfRounding::tiesAway) return sign | 0x7e00;
    return uint16_t(sign | 0x7e00 | ((magnitude >> 13) & 0x3ff));
  }
  if (magnitude == 0x7f800000) return sign | 0x7c00;
  if (magnitude < 0x00800000) return sign;  // float subnormals are far below 2^-25
  // value = significand x 2^(exponent - 23), significand of 24 bits.
  const int32_t exponent = int32_t(magnitude >> 23) - 127;
  const uint64_t significand = (magnitude & 0x7fffff) | 0x800000;
  // The half's unit in the last place is 2^(max(exponent, -14) - 10).
  const int32_t halfExponent = exponent < -14 ? -14 : exponent;
  const int32_t shift = (halfExponent - 10) - (exponent - 23);  // 13 or more
  if (shift > 25) return sign;  // below 2^-25: under half the smallest subnormal
  uint64_t units = significand >> shift;
  const uint64_t remainder = significand & ((uint64_t(1) << shift) - 1);
  const uint64_t halfUnit = uint64_t(1) << (shift - 1);
  const bool up = rounding == HalfRounding::tiesAway
                      ? remainder >= halfUnit
                      : remainder > halfUnit || (remainder == halfUnit && (units & 1));
  units += up;
  // Normal halves: units counts 1.fraction in 1024ths; a carry to 2048 bumps the exponent.
  const uint64_t word = (exponent < -14 ? 0 : uint64_t(exponent + 14) << 10) + units;
  return uint16_t(sign | (word >= 0x7c00 ? 0x7c00 : word));
}

// The float bit pattern of a half word; exact for non-NaNs. `quietNaN` sets the quiet bit of
// a NaN (AVX-512); otherwise the payload is kept as it is.
uint32_t halfToFloat(uint16_t half, bool quietNaN);

// The five 8- and 16-bit codes: clamp lower bound, scale, decode constant, biased or not.
struct NormCode {
  const char* name;
  float lower;               // lower clamp bound, also the result of a NaN
  uint32_t scaleBits;        // largest code as a float
  uint32_t inverseBits;      // float nearest to 1 / largest code
  bool biased;               // -1..1 mapped to 0..1 before scaling, back after decoding
  int32_t minCode, maxCode;  // range of the element type
};
extern const NormCode kSnorm8, kUnorm8, kUnorm8Biased, kSnorm16, kUnorm16;

// Clamp with max(x, lower) then min(y, 1), scale in float, truncate toward zero.
int32_t normEncode(const NormCode& code, float x);
// Code times the inverse in float; biased: (t + t) + (-1).
float normDecode(const NormCode& code, int32_t k);

// trunc(clamp(x) x 2147483647) computed exactly in integers. Inline for exhaustive sweeps.
inline int32_t snorm32Encode(float x) {
  float y = x > -1.0f ? x : -1.0f;  // max(x, -1): a NaN gives -1
  y = y < 1.0f ? y : 1.0f;
  uint32_t bits;
  std::memcpy(&bits, &y, 4);
  const uint32_t magnitude = bits & 0x7fffffff;
  if (magnitude < 0x00800000) return 0;  // |y| x 2147483647 < 1 for zero and subnormals
  // |y| = significand x 2^(e - 23) with e <= 0: the exact product shifted down truncates.
  const int32_t e = int32_t(magnitude >> 23) - 127;
  const uint64_t significand = (magnitude & 0x7fffff) | 0x800000;
  const int32_t shift = 23 - e;
  const uint64_t product = significand * 2147483647ull;  // below 2^55
  const int64_t q = shift >= 64 ? 0 : int64_t(product >> shift);
  return int32_t(bits >> 31 ? -q : q);
}
// The upper three bytes of the snorm32 code: floor(q / 256), -2^23 .. 2^23 - 1.
int32_t snorm24Encode(float x);
// double(v) x (2^31 + 1) x 2^-62, rounded to float.
float snorm32Decode(int32_t v);
// The snorm32 decode of s x 256, s a sign-extended 24-bit value.
float snorm24Decode(int32_t s);

uint32_t bitsOf(float x);
float floatOf(uint32_t bits);

}  // namespace kuref
