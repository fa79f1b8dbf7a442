// Assets: the scene-sync objects a scene carries beside its entity tree (files, textures,
// audio, materials and animation clips).
//
// Every asset is pooled: taken with its class's create(), returned to its pool (and cleared
// there) when the last shared pointer goes.
//
// Wire: u32 type code, name as a string, int32 id, then the class's fields. serialize writes
// all of it; deserialize reads what follows the type code, which the factory has read.
// Readers throw std::runtime_error "Unexpected end of data" on a short or inconsistent
// stream. An asset read from a ku::MemoryStream may view the stream's bytes: detach() before
// the buffer goes.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace kv {

class Asset {
public:
  // Type codes on the wire.
  static constexpr uint32_t kFile = 1;
  static constexpr uint32_t kAnimationClip = 2;
  static constexpr uint32_t kTexture = 3;
  static constexpr uint32_t kMaterial = 4;
  static constexpr uint32_t kAudio = 5;

  virtual ~Asset() = default;

  virtual uint32_t getType() const = 0;
  virtual void serialize(std::ostream& out) const;
  virtual void deserialize(std::istream& in);
  // Back to the defaults; run by the releaser before the asset returns to its pool.
  virtual void clear();
  // Quick value summed into the scene hash.
  virtual uint64_t hash() const { return 0; }
  // Content checksum (wrapping sums); the name and id never take part.
  virtual uint64_t checksum() const { return 0; }
  // Copies every byte the asset views into its own storage.
  virtual void detach() {}

  // Reads a type code and the asset it names, as a pooled object. An unknown code throws
  // std::runtime_error "Asset::create() failed" having read only its four bytes; when the
  // asset's read fails, the half-read asset goes back to its pool before the error passes on.
  static std::shared_ptr<Asset> create(std::istream& in);

  std::string name;  // UTF-8
  int32_t id = -1;   // -1: none
};

}  // namespace kv
