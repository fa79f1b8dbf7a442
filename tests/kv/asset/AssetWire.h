// Helpers of the asset and clip tests: an asset's wire bytes, a read through the factory on
// each kind of stream, and the check that detached assets outlive the buffer they were read
// from.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ku/aligned_array.h"
#include "ku/memory_stream.h"
#include "kv/asset/Asset.h"
#include "tests/kv/wire/WireStreams.h"

namespace kvtest {

inline std::string wireOf(const kv::Asset& asset) {
  return bytesOf([&](std::ostream& out) { asset.serialize(out); });
}

inline ku::AlignedArray<uint8_t> byteArray(const std::string& bytes) {
  ku::AlignedArray<uint8_t> array;
  array.append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return array;
}

// Reads `wire` through the factory from a memory stream over an exactly sized heap block,
// detaches the asset, overwrites and frees the block, and checks that the asset still writes
// the same bytes (AddressSanitizer reports any byte still read from the block).
inline void expectDetachedAssetOutlivesItsBuffer(const std::string& wire, const char* what) {
  std::shared_ptr<kv::Asset> asset;
  {
    auto block = std::make_unique<char[]>(wire.size());
    std::memcpy(block.get(), wire.data(), wire.size());
    ku::MemoryStream in(block.get(), wire.size());
    asset = kv::Asset::create(in);
    asset->detach();
    std::memset(block.get(), 0xAA, wire.size());
  }
  EXPECT_EQ(wireOf(*asset), wire) << what;
}

// Every proper prefix of `wire` fails through the factory with the bounded readers' text, on
// every kind of stream; the whole of it reads back to the same bytes.
inline void expectEveryPrefixFails(const std::string& wire, const char* what) {
  for (auto kind : kStreamKinds) {
    for (size_t length = 0; length < wire.size(); ++length) {
      Input in(kind, wire.substr(0, length));
      ASSERT_EQ(errorOf([&] { kv::Asset::create(*in); }), "Unexpected end of data")
          << what << " cut at " << length << " on " << name(kind);
    }
    Input in(kind, wire);
    std::shared_ptr<kv::Asset> back = kv::Asset::create(*in);
    EXPECT_EQ(wireOf(*back), wire) << what << " on " << name(kind);
  }
}

}  // namespace kvtest
