// Base of the assets that carry one array of bytes (files, textures, audio): the bytes, and
// the hash, detach and reset they share; and WordsByteAsset, the whole class of such an asset
// whose own fields are only u32 words.
//
// The bytes travel as a blob after the class's own fields. Read from a ku::MemoryStream they
// view the stream's buffer until written or detached.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "ku/aligned_array.h"
#include "ku/ku.h"
#include "kv/asset/Asset.h"
#include "kv/wire/Arrays.h"
#include "kv/wire/Pool.h"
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

// A byte asset of type code kTypeCode whose own fields are the u32 words that
// Self::infoWords() lists (member pointers, in wire order; none for a plain file).
// Wire: the asset base, each word as u32, then the bytes as a blob. clear() zeroes the words;
// checksum() is the sum of the words and of the bytes' whole u32 words.
template <class Self, uint32_t kTypeCode>
class WordsByteAsset : public ByteAsset {
public:
  static std::shared_ptr<Self> create() { return createPooled<Self>(); }

  uint32_t getType() const override { return kTypeCode; }

  void serialize(std::ostream& out) const override {
    Asset::serialize(out);
    for (auto word : Self::infoWords()) writeU32(out, self().*word);
    writeBlob(out, data);
  }

  void deserialize(std::istream& in) override {
    Asset::deserialize(in);
    for (auto word : Self::infoWords()) readValue(in, self().*word);
    readBlob(in, data);
  }

  void clear() override {
    Asset::clear();
    for (auto word : Self::infoWords()) self().*word = 0;
    clearData();
  }

  uint64_t checksum() const override {
    uint64_t sum = dataChecksum();
    for (auto word : Self::infoWords()) sum += self().*word;
    return sum;
  }

private:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
};

}  // namespace kv
