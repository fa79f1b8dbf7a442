// An animation clip: the asset (type 2) that carries key-framed animation, a frame rate and
// one animation per animated entity.
//
// A clip taken from its pool has the frame rate 30, also when it was used before.
// Wire: the asset base, f32 frameRate, u32 animation count, then the animations. Empty
// animation entries are skipped by the writer, the hash and the checksum.
// The hash sums the curves' last 8 key bytes; the checksum sums the curves' checksums. Neither
// covers the frame rate, the clip's name and id, or the animations' entity types and paths.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kv/animation/Animation.h"
#include "kv/asset/Asset.h"
#include "kv/wire/Pool.h"

namespace kv {

class AnimationClip : public Asset {
public:
  static constexpr float kDefaultFrameRate = 30.0f;

  static std::shared_ptr<AnimationClip> create() { return createPooled<AnimationClip>(); }

  uint32_t getType() const override { return kAnimationClip; }
  void serialize(std::ostream& out) const override;
  // Every animation read is a fresh pooled one; the ones it replaces go back to their pool.
  void deserialize(std::istream& in) override;
  // Name emptied, id -1, frame rate 30, animations released.
  void clear() override;
  uint64_t hash() const override;
  uint64_t checksum() const override;
  void detach() override;

  float frameRate = kDefaultFrameRate;
  std::vector<std::shared_ptr<Animation>> animations;
};

}  // namespace kv
