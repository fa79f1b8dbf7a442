// Bit-level float helpers for kernel tests: exact comparison (NaN payloads and zero signs
// included), lane counts per implementation, and pools of awkward values.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "isa_param.h"

namespace kutest {

inline uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

inline float fromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// 32-bit lanes per block of an implementation.
inline int lanes(Isa isa) { return isa == Isa::avx512 ? 16 : isa == Isa::avx ? 8 : 4; }

// Distance in units in the last place between two finite floats of any sign.
inline int64_t ulpDistance(float a, float b) {
  auto key = [](float f) {
    const int64_t u = bits(f);
    return (u & 0x80000000) ? -(u & 0x7fffffff) : u;
  };
  const int64_t d = key(a) - key(b);
  return d < 0 ? -d : d;
}

// Values that stress selects and signs: NaNs with distinct payloads and signs, both zeros,
// infinities, subnormals, and ordinary numbers.
inline float awkwardValue(std::mt19937& rng) {
  static const uint32_t special[] = {0x7fc00001, 0xffc00002, 0x7fa00003, 0x00000000, 0x80000000,
                                     0x7f800000, 0xff800000, 0x00000001, 0x80000005, 0x7f7fffff};
  const uint32_t pick = rng() % 24;
  if (pick < 10) return fromBits(special[pick]);
  return std::uniform_real_distribution<float>(-100.0f, 100.0f)(rng);
}

}  // namespace kutest
