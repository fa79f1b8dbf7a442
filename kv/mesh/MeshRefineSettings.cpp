/*
 * Reads, writes, checksums and compares a mesh's refine block. Flags, settingB and settingC always
 * travel; the six optional fields travel only under their flag bits, in an order that deserialize
 * mirrors.
 */
#include "kv/mesh/MeshRefineSettings.h"

#include <cstring>

#include "ku/ku.h"
#include "kv/entity/DeltaMath.h"
#include "kv/wire/Primitives.h"

namespace kv {

void MeshRefineSettings::serialize(std::ostream& out) const {
  writeU32(out, refineFlags);
  writeValue(out, settingB);
  writeValue(out, settingC);
  if ((refineFlags & kHasSettingA) != 0) writeValue(out, settingA);
  if ((refineFlags & kHasSettingD) != 0) writeValue(out, settingD);
  if ((refineFlags & kHasMatrixA) != 0) writeValue(out, matrixA);
  if ((refineFlags & kHasMatrixB) != 0) writeValue(out, matrixB);
  if ((refineFlags & kHasMatrixC) != 0) writeValue(out, matrixC);
  // kHasSettingE covers two bits, and either one set puts settingE on the wire.
  if ((refineFlags & kHasSettingE) != 0) writeValue(out, settingE);
}

void MeshRefineSettings::deserialize(std::istream& in) {
  readValue(in, refineFlags);
  readValue(in, settingB);
  readValue(in, settingC);
  if ((refineFlags & kHasSettingA) != 0) readValue(in, settingA);
  if ((refineFlags & kHasSettingD) != 0) readValue(in, settingD);
  if ((refineFlags & kHasMatrixA) != 0) readValue(in, matrixA);
  if ((refineFlags & kHasMatrixB) != 0) readValue(in, matrixB);
  if ((refineFlags & kHasMatrixC) != 0) readValue(in, matrixC);
  if ((refineFlags & kHasSettingE) != 0) readValue(in, settingE);
}

// Example: settingC 1.5 makes this true. A NaN makes both comparisons false, and settingA,
// settingD, settingE and the matrices count only through the flags.
bool MeshRefineSettings::differsFromDefaults() const {
  // settingB is always on the wire but only sent with the block: a changed B alone must
  // still send it.
  return refineFlags != 0 || settingB != kDefaultSettingB || settingC > kDefaultSettingC ||
         settingC < kDefaultSettingC;
}

uint64_t MeshRefineSettings::checksum() const {
  // settingB and settingA enter as unsigned 32-bit values, so -1 adds 0xFFFFFFFF. settingC and
  // settingE enter by their float bits.
  uint64_t sum = uint64_t(refineFlags) + bitsOf(settingC) + uint32_t(settingB);
  if ((refineFlags & kHasSettingA) != 0) sum += uint32_t(settingA);
  if ((refineFlags & kHasSettingD) != 0) sum += settingD;
  if ((refineFlags & kHasSettingE) != 0) sum += bitsOf(settingE);
  if ((refineFlags & kHasMatrixA) != 0) sum += ku::checksum(&matrixA, sizeof matrixA);
  if ((refineFlags & kHasMatrixB) != 0) sum += ku::checksum(&matrixB, sizeof matrixB);
  if ((refineFlags & kHasMatrixC) != 0) sum += ku::checksum(&matrixC, sizeof matrixC);
  return sum;
}

// memcmp over the whole struct relies on the static_assert that rules out padding. Fields not on
// the wire still take part, and floats compare by their bits.
bool MeshRefineSettings::operator==(const MeshRefineSettings& other) const {
  return std::memcmp(this, &other, sizeof *this) == 0;
}

}  // namespace kv
