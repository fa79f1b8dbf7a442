/*
 * Writes, reads, resets and checksums an audio asset: the asset base, then infoA to infoC as u32,
 * then the sound bytes as a blob.
 */
#include "kv/asset/Audio.h"

#include "kv/wire/Arrays.h"

namespace kv {

void Audio::serialize(std::ostream& out) const {
  Asset::serialize(out);
  for (uint32_t word : {infoA, infoB, infoC}) writeU32(out, word);
  writeBlob(out, data);
}

void Audio::deserialize(std::istream& in) {
  Asset::deserialize(in);
  for (uint32_t* word : {&infoA, &infoB, &infoC}) readValue(in, *word);
  readBlob(in, data);
}

void Audio::clear() {
  Asset::clear();
  infoA = infoB = infoC = 0;
  clearData();
}

// The first word is widened to 64 bits, so the sum cannot wrap.
uint64_t Audio::checksum() const { return uint64_t(infoA) + infoB + infoC + dataChecksum(); }

}  // namespace kv
