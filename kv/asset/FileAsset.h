// A raw file carried as an asset: its bytes.
//
// Wire: the asset base (type 1), then the bytes as a blob.
#pragma once

#include <cstdint>
#include <memory>

#include "kv/asset/ByteAsset.h"
#include "kv/wire/Pool.h"

namespace kv {

class FileAsset : public ByteAsset {
 public:
  static std::shared_ptr<FileAsset> create() { return createPooled<FileAsset>(); }

  uint32_t getType() const override { return kFile; }
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void clear() override;
  // The sum of the bytes' whole u32 words.
  uint64_t checksum() const override { return dataChecksum(); }
};

}  // namespace kv
