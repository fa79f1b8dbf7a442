// The records a mesh holds in lists: skin bones, blend shapes and the frames of a blend shape.
// Each is pooled (T::create()); its releaser resets it (clear) and keeps its arrays' storage.
//
// Wire forms:
//   bone:  path (string), bindPose (64 bytes, 16 floats in memory order), weights (u32 count,
//          count x f32)
//   shape: name (string), weight (f32), u32 frame count, the frames
//   frame: weight (f32), points, normals, tangents (each u32 count, count x 3 f32: deltas)
// Arrays read from a ku::MemoryStream are views of its bytes until detached. A list of
// records is read by the pooled-list rule (PooledList.h): every entry a fresh record.
//
// Records may be shared by several meshes (clone, merge); they are not changed through one
// mesh while another reads them.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ku/aligned_array.h"
#include "ku/types.h"

namespace kv {

class BoneData {
public:
  // Least bytes a bone takes on the wire: empty path, the matrix, no weights.
  static constexpr size_t kMinWireBytes = 4 + 64 + 4;

  static std::shared_ptr<BoneData> create();

  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);
  // Path emptied, bind pose identity, no weights (storage and any view kept).
  void clear();
  void detach();
  // Same path, bind-pose bytes and weight bytes.
  bool operator==(const BoneData& other) const;
  uint64_t checksum() const;
  // A pooled copy that owns every byte.
  std::shared_ptr<BoneData> ownCopy() const;

  std::string path;
  ku::float4x4 bindPose = kIdentity;
  ku::AlignedArray<float> weights;

  static constexpr ku::float4x4 kIdentity = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
};

class BlendShapeFrameData {
public:
  static constexpr size_t kMinWireBytes = 4 + 3 * 4;

  static std::shared_ptr<BlendShapeFrameData> create();

  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);
  // Weight 0, the three arrays size 0 (storage kept).
  void clear();
  void detach();
  // Same weight bits and delta bytes.
  bool operator==(const BlendShapeFrameData& other) const;
  uint64_t hash() const;
  uint64_t checksum() const;
  std::shared_ptr<BlendShapeFrameData> ownCopy() const;

  float weight = 0.0f;
  ku::AlignedArray<ku::float3> points;
  ku::AlignedArray<ku::float3> normals;
  ku::AlignedArray<ku::float3> tangents;
};

class BlendShapeData {
public:
  static constexpr size_t kMinWireBytes = 4 + 4 + 4;

  static std::shared_ptr<BlendShapeData> create();

  void serialize(std::ostream& out) const;
  // Every frame read is a fresh pooled one; the ones it replaces go back to their pool.
  void deserialize(std::istream& in);
  // Name emptied, weight 0, frames released.
  void clear();
  void detach();
  // Same name, weight bits and frames (empty entries skipped).
  bool operator==(const BlendShapeData& other) const;
  // Whether a frame is present.
  bool hasFrames() const;
  uint64_t hash() const;
  uint64_t checksum() const;
  // A pooled copy with its own frames, owning every byte.
  std::shared_ptr<BlendShapeData> ownCopy() const;

  std::string name;
  float weight = 0.0f;
  std::vector<std::shared_ptr<BlendShapeFrameData>> frames;
};

// Whether two record lists hold equal records in the same order, empty entries skipped.
template <class T>
bool sameRecords(const std::vector<std::shared_ptr<T>>& a,
                 const std::vector<std::shared_ptr<T>>& b) {
  auto i = a.begin(), j = b.begin();
  for (;;) {
    while (i != a.end() && *i == nullptr) ++i;
    while (j != b.end() && *j == nullptr) ++j;
    if (i == a.end() || j == b.end()) return i == a.end() && j == b.end();
    if (*i != *j && !(**i == **j)) return false;
    ++i;
    ++j;
  }
}

}  // namespace kv
