// A raw file carried as an asset: its bytes.
//
// Wire: the asset base (type 1), then the bytes as a blob.
#pragma once

#include <array>
#include <cstdint>

#include "kv/asset/ByteAsset.h"

namespace kv {

class FileAsset : public WordsByteAsset<FileAsset, Asset::kFile> {
public:
  static constexpr std::array<uint32_t FileAsset::*, 0> infoWords() { return {}; }
};

}  // namespace kv
