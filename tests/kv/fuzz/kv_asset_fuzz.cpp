// libFuzzer target: the asset factory (files, textures, audio, materials, animation clips)
// over untrusted bytes, on each kind of input stream. A read either fails with one of its
// fixed texts or yields an asset that writes and reads back to the same bytes with the same
// hash and checksum, also once detached from the buffer it was read from. It never reads
// past the input (an exactly sized heap copy, checked by AddressSanitizer) nor allocates for
// counts the input cannot hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "kv/asset/Asset.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

std::string written(const kv::Asset& asset) {
  std::ostringstream out;
  asset.serialize(out);
  return out.str();
}

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto kind = kvtest::kStreamKinds[data[0] % 3];
  const bool detach = data[0] & 4;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto input =
      std::make_unique<kvtest::Input>(kind, bytes);  // a memory stream reads an exactly sized block
  std::shared_ptr<kv::Asset> asset;
  try {
    asset = kv::Asset::create(**input);
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    check(text == "Unexpected end of data" || text == "Asset::create() failed");
    return 0;
  }
  if (detach) {
    asset->detach();
    input.reset();  // the block is gone: the detached asset must not read it below
  }
  const std::string once = written(*asset);
  ku::MemoryStream again(once.data(), once.size());
  std::shared_ptr<kv::Asset> back = kv::Asset::create(again);
  check(written(*back) == once);
  check(back->hash() == asset->hash() && back->checksum() == asset->checksum());
  return 0;
}
