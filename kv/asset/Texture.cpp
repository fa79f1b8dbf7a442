/*
 * Writes, reads, resets and checksums a texture asset: the asset base, then infoA to infoD as u32,
 * then the image bytes as a blob.
 */
#include "kv/asset/Texture.h"

#include "kv/wire/Arrays.h"

namespace kv {

void Texture::serialize(std::ostream& out) const {
  Asset::serialize(out);
  for (uint32_t word : {infoA, infoB, infoC, infoD}) writeU32(out, word);
  writeBlob(out, data);
}

void Texture::deserialize(std::istream& in) {
  Asset::deserialize(in);
  for (uint32_t* word : {&infoA, &infoB, &infoC, &infoD}) readValue(in, *word);
  readBlob(in, data);
}

void Texture::clear() {
  Asset::clear();
  infoA = infoB = infoC = infoD = 0;
  clearData();
}

// Widened first, so the sum cannot wrap at 32 bits.
uint64_t Texture::checksum() const { return uint64_t(infoA) + infoB + infoC + infoD + dataChecksum(); }

}  // namespace kv
