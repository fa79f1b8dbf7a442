// Base of the assets that carry one array of bytes (files, textures, audio): the bytes, and
// the hash, detach and reset they share.
//
// The bytes travel as a blob after the class's own fields. Read from a ku::MemoryStream they
// view the stream's buffer until written or detached.
#pragma once

#include <cstdint>

#include "ku/aligned_array.h"
#include "ku/ku.h"
#include "kv/asset/Asset.h"
#include "kv/wire/QuickHash.h"

namespace kv {

class ByteAsset : public Asset {
 public:
  uint64_t hash() const override { return quickHash(data); }
  void detach() override { data.detach(); }

  ku::AlignedArray<uint8_t> data;

 protected:
  uint64_t dataChecksum() const { return ku::checksum(data.data(), data.size()); }
  // Empty, with no storage and no view (a file's bytes are not worth keeping for the next
  // user, and a view may outlive its buffer).
  void clearData() {
    data.resizeDiscard(0);
    data.shrinkToFit();
  }
};

}  // namespace kv
