/*
 * Reads and writes an animation clip as the asset base, then its frame rate, then its animations;
 * detach, hash and checksum go to each animation.
 */
#include "kv/animation/AnimationClip.h"

#include "kv/wire/PooledList.h"
#include "kv/wire/Primitives.h"

namespace kv {

// Entity type, path length and curve count.
constexpr size_t kMinAnimationBytes = 12;

void AnimationClip::serialize(std::ostream& out) const {
  // Base fields come first in both directions, so this order must match deserialize.
  Asset::serialize(out);
  writeValue(out, frameRate);
  writePooledList(out, animations,
                  [](std::ostream& o, const Animation& animation) { animation.serialize(o); });
}

void AnimationClip::deserialize(std::istream& in) {
  Asset::deserialize(in);
  readValue(in, frameRate);
  // kMinAnimationBytes is 12: entity type, path length and curve count, each 4 bytes.
  readPooledList(in, animations, kMinAnimationBytes,
                 [](std::istream& i, Animation& animation) { animation.deserialize(i); });
}

void AnimationClip::clear() {
  Asset::clear();
  // A reused clip must not report its last user's rate.
  frameRate = kDefaultFrameRate;
  animations.clear();
}

uint64_t AnimationClip::hash() const {
  return sumOver(animations, [](const Animation& animation) { return animation.hash(); });
}

uint64_t AnimationClip::checksum() const {
  return sumOver(animations, [](const Animation& animation) { return animation.checksum(); });
}

void AnimationClip::detach() {
  // Null animation entries are skipped rather than dereferenced.
  for (const auto& animation : animations) {
    if (animation != nullptr) animation->detach();
  }
}

}  // namespace kv
