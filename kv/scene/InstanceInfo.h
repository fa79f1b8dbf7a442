// An instance info: where one object of the scene is placed, as one or more 4x4 matrices,
// under which parent. Scenes carry it for the renderer without interpreting it.
//
// Wire: string path, string parentPath, transforms as a typed array (u32 count, then
// count x 64 bytes, each matrix's 16 floats in memory order).
//
// Pooled: create() hands out a cleared info; its releaser empties both paths and the
// transforms (their own storage kept, a view forgotten). Transforms read from a
// ku::MemoryStream view its bytes until detach().
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "ku/aligned_array.h"
#include "ku/types.h"

namespace kv {

class InstanceInfo {
public:
  // Least bytes an info takes on the wire: two empty paths, no matrix.
  static constexpr size_t kMinWireBytes = 4 + 4 + 4;

  static std::shared_ptr<InstanceInfo> create();
  // A pooled info read from the stream. Throws the readers' std::runtime_error on a short or
  // inconsistent stream; the half-read info goes back to its pool first.
  static std::shared_ptr<InstanceInfo> create(std::istream& in);

  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);
  void clear();
  // Copies borrowed matrices into own storage.
  void detach();

  // The object the info is about.
  std::string path;
  std::string parentPath;
  ku::AlignedArray<ku::float4x4> transforms;
};

}  // namespace kv
