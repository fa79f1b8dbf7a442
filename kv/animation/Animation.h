// The animation of one entity: the entity's type code and path, and one curve per animated
// property.
//
// Wire: int32 entityType, path as a string, u32 curve count, then the curves. Empty curve
// entries are skipped by the writer, the hash and the checksum.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kv/animation/AnimationCurve.h"

namespace kv {

class Animation {
public:
  static std::shared_ptr<Animation> create();

  virtual ~Animation() = default;

  void serialize(std::ostream& out) const;
  // Every curve read is a fresh pooled one; the ones it replaces go back to their pool.
  void deserialize(std::istream& in);
  // entityType 0, path emptied, curves released.
  void clear();
  void detach();
  uint64_t hash() const;
  uint64_t checksum() const;

  int32_t entityType = 0;  // entity type code; cameras (2) and lights (3) turn differently
  std::string path;
  std::vector<std::shared_ptr<AnimationCurve>> curves;
};

}  // namespace kv
