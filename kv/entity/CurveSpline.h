// One spline of a curve: three arrays of positions and a one-byte flag, a pooled record
// without operations of its own.
//
// Wire form: for points0, points1, points2 in turn a typed array (u32 count, 12 bytes a
// point); then splineFlag as one byte and three zero bytes.
//
// A spline going back to its pool keeps its arrays' storage; sizes and the flag go to 0, so
// the next user starts from an empty spline.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "ku/aligned_array.h"
#include "ku/types.h"

namespace kv {

struct CurveSpline {
  // Three counts and the flag word.
  static constexpr size_t kMinWireBytes = 16;

  static std::shared_ptr<CurveSpline> create();

  void serialize(std::ostream& out) const;
  // Arrays read from a ku::MemoryStream view its bytes.
  void deserialize(std::istream& in);
  // Copies every viewed array into own storage.
  void detach();
  // Sizes 0 (storage kept) and flag 0.
  void clear();

  uint64_t hash() const;
  uint64_t checksum() const;

  ku::AlignedArray<ku::float3> points0;
  ku::AlignedArray<ku::float3> points1;
  ku::AlignedArray<ku::float3> points2;
  uint8_t splineFlag = 0;
};

}  // namespace kv
