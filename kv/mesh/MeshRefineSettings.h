// A mesh's block of refine settings: carried, compared, copied and checksummed, never
// interpreted here.
//
// Wire form (differs from the field order): u32 refineFlags, settingB, settingC, then only
// when their refineFlags bits are set and in this order: settingA (bit 1), settingD (bit 10),
// matrixA (bit 2), matrixB (bit 3), matrixC (bit 19), settingE (bit 23 or 24). Other bits
// select nothing. Fields that are not on the wire keep their values when a block is read.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "ku/types.h"

namespace kv {

struct MeshRefineSettings {
  static constexpr uint32_t kHasSettingA = 0x2;
  static constexpr uint32_t kHasMatrixA = 0x4;
  static constexpr uint32_t kHasMatrixB = 0x8;
  static constexpr uint32_t kHasSettingD = 0x400;
  static constexpr uint32_t kHasMatrixC = 0x80000;
  static constexpr uint32_t kHasSettingE = 0x800000 | 0x1000000;  // either bit

  static constexpr int32_t kDefaultSettingB = 255;
  static constexpr float kDefaultSettingC = 1.0f;

  uint32_t refineFlags = 0;
  int32_t settingA = -1;
  int32_t settingB = kDefaultSettingB;
  float settingC = kDefaultSettingC;
  uint32_t settingD = 0;
  float settingE = 15.0f;
  ku::float4x4 matrixA = kIdentity;
  ku::float4x4 matrixB = kIdentity;
  ku::float4x4 matrixC = kIdentity;

  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);
  // Whether the block differs from the defaults in what a receiver would see: flags, B or C
  // (a NaN C counts as the default).
  bool differsFromDefaults() const;
  // The wrapping sum of the fields on the wire under the current flags (float bits, matrices
  // by their 32-bit words).
  uint64_t checksum() const;
  // Byte for byte.
  bool operator==(const MeshRefineSettings& other) const;

  static constexpr ku::float4x4 kIdentity = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
};

static_assert(sizeof(MeshRefineSettings) == 6 * 4 + 3 * 64, "no padding: blocks compare as bytes");

}  // namespace kv
