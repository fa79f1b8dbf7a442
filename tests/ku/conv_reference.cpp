/*
 * Defines the out-of-line reference models that the kernel table calls one element at a time: half
 * widening, float bit casts, the five norm code descriptions, and the norm and snorm32/24 encoders
 * and decoders.
 */
#include "conv_reference.h"

#include <cmath>
#include <cstring>

namespace kuref {

uint32_t bitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}

float floatOf(uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, 4);
  return x;
}

uint32_t halfToFloat(uint16_t half, bool quietNaN) {
  const uint32_t sign = uint32_t(half & 0x8000) << 16;
  const uint32_t exponent = (half >> 10) & 0x1f;
  const uint32_t fraction = half & 0x3ff;
  if (exponent == 31) {
    uint32_t r = sign | 0x7f800000 | (fraction << 13);
    // Setting bit 22 makes a nonzero payload a quiet NaN; infinity has a zero fraction and is left
    // alone.
    if (fraction != 0 && quietNaN) r |= 0x00400000;
    return r;
  }
  // Half subnormals are fraction × 2^-24, exact in float; OR-ing the sign on afterwards also keeps
  // negative zero.
  if (exponent == 0) return sign | bitsOf(std::ldexp(float(fraction), -24));
  // Adding 112 rebiases the exponent from 15 to 127; for example, 0x3c00 has exponent 15, giving
  // 127, which is 1.0f.
  return sign | ((exponent + 112) << 23) | (fraction << 13);
}

const NormCode kSnorm8{"snorm8", -1.0f, 0x42fe0000, 0x3c010204, false, -128, 127};
const NormCode kUnorm8{"unorm8", 0.0f, 0x437f0000, 0x3b808081, false, 0, 255};
// Biased unorm8 shares unorm8's scale and inverse and differs only in its lower bound and the bias
// step.
const NormCode kUnorm8Biased{"biased unorm8", -1.0f, 0x437f0000, 0x3b808081, true, 0, 255};
const NormCode kSnorm16{"snorm16", -1.0f, 0x46fffe00, 0x38000100, false, -32768, 32767};
const NormCode kUnorm16{"unorm16", 0.0f, 0x477fff00, 0x37800080, false, 0, 65535};

static float maxSelect(float a, float b) { return a > b ? a : b; }
static float minSelect(float a, float b) { return a < b ? a : b; }

int32_t normEncode(const NormCode& code, float x) {
  // The max comes first: a NaN x fails x > lower, so y becomes lower before the min sees it.
  float y = minSelect(maxSelect(x, code.lower), 1.0f);
  if (code.biased) y = y * 0.5f + 0.5f;
  return int32_t(std::trunc(y * floatOf(code.scaleBits)));
}

float normDecode(const NormCode& code, int32_t k) {
  const float t = float(k) * floatOf(code.inverseBits);
  return code.biased ? (t + t) + -1.0f : t;
}

int32_t snorm24Encode(float x) { return snorm32Encode(x) >> 8; }

float snorm32Decode(int32_t v) { return float(double(v) * 0x1.00000002p-31); }

float snorm24Decode(int32_t s) { return snorm32Decode(int32_t(uint32_t(s) << 8)); }

}  // namespace kuref
