// An audio clip carried as an asset: three info words and the sound bytes.
//
// The info words are carried, reset and checksummed; the core gives them no meaning.
// Wire: the asset base (type 5), infoA to infoC as u32, then the bytes as a blob.
#pragma once

#include <array>
#include <cstdint>

#include "kv/asset/ByteAsset.h"

namespace kv {

class Audio : public WordsByteAsset<Audio, Asset::kAudio> {
public:
  static constexpr std::array<uint32_t Audio::*, 3> infoWords() {
    return {&Audio::infoA, &Audio::infoB, &Audio::infoC};
  }

  uint32_t infoA = 0;
  uint32_t infoB = 0;
  uint32_t infoC = 0;
};

}  // namespace kv
