// libFuzzer target: the mesh reader over untrusted bytes, on each kind of input stream. The
// input follows a fixed entity and transform part, so every run reaches the mesh part. A read
// either fails with "Unexpected end of data" or yields a mesh that writes and reads back to
// the same bytes and hash, and that the delta operations, hashes and checksums can run on;
// nothing reads past the input (an exactly sized heap copy, checked by AddressSanitizer) or
// allocates for counts the input cannot hold.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "kv/mesh/Mesh.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

// Type code 4, id 1, hostId 2, path "/m", transform flags 0.
const char kHead[] = "\x04\0\0\0\x01\0\0\0\x02\0\0\0\x02\0\0\0/m\0\0\0\0\0\0";

std::string written(const kv::Entity& entity) {
  std::ostringstream out;
  entity.serialize(out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto kind = kvtest::kStreamKinds[data[0] % 3];
  const std::string bytes = std::string(kHead, sizeof kHead - 1) +
                            std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  kvtest::Input input(kind, bytes);
  std::shared_ptr<kv::Entity> read;
  try {
    read = kv::Entity::create(*input);
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()) != "Unexpected end of data") std::abort();
    return 0;
  }
  if (read->getType() != kv::Entity::kMesh) std::abort();
  read->detach();
  const std::string once = written(*read);
  ku::MemoryStream again(once.data(), once.size());
  std::shared_ptr<kv::Entity> back = kv::Entity::create(again);
  if (written(*back) != once || back->hash() != read->hash()) std::abort();

  std::shared_ptr<kv::Entity> copy = read->clone(true);
  copy->strip(*read);
  copy->merge(*read);
  copy->diff(*read, *copy);
  copy->lerp(*read, *back, 0.5f);
  copy->setupDataFlags();
  copy->updateBounds();
  (void)(read->hash() + read->transformChecksum() + read->geometryChecksum() + read->vertexCount());
  (void)written(*copy);
  return 0;
}
