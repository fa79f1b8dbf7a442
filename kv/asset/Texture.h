// A texture carried as an asset: four info words and the image bytes.
//
// The info words are carried, reset and checksummed; the core gives them no meaning.
// Wire: the asset base (type 3), infoA to infoD as u32, then the bytes as a blob.
#pragma once

#include <array>
#include <cstdint>

#include "kv/asset/ByteAsset.h"

namespace kv {

class Texture : public WordsByteAsset<Texture, Asset::kTexture> {
public:
  static constexpr std::array<uint32_t Texture::*, 4> infoWords() {
    return {&Texture::infoA, &Texture::infoB, &Texture::infoC, &Texture::infoD};
  }

  uint32_t infoA = 0;
  uint32_t infoB = 0;
  uint32_t infoC = 0;
  uint32_t infoD = 0;
};

}  // namespace kv
