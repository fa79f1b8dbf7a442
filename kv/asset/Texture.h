// A texture carried as an asset: four info words and the image bytes.
//
// The info words are carried, reset and checksummed; the core gives them no meaning.
// Wire: the asset base (type 3), infoA to infoD as u32, then the bytes as a blob.
#pragma once

#include <cstdint>
#include <memory>

#include "kv/asset/ByteAsset.h"
#include "kv/wire/Pool.h"

namespace kv {

class Texture : public ByteAsset {
 public:
  static std::shared_ptr<Texture> create() { return createPooled<Texture>(); }

  uint32_t getType() const override { return kTexture; }
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void clear() override;
  // The info words plus the sum of the bytes' whole u32 words.
  uint64_t checksum() const override;

  uint32_t infoA = 0;
  uint32_t infoB = 0;
  uint32_t infoC = 0;
  uint32_t infoD = 0;
};

}  // namespace kv
