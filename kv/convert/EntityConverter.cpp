/*
 * Holds the walks every converter shares. A clip goes to each animation and an animation to each
 * of its curves. convert sends an entity to the typed method its type code picks, downcasting by
 * that code alone.
 */
#include "kv/convert/EntityConverter.h"

namespace kv {

void EntityConverter::convertAnimation(Animation& animation) {
  for (const auto& curve : animation.curves) {
    if (curve != nullptr) convertAnimationCurve(*curve);
  }
}

void EntityConverter::convertAnimationClip(AnimationClip& clip) {
  for (const auto& animation : clip.animations) {
    if (animation != nullptr) convertAnimation(*animation);
  }
}

void EntityConverter::convert(Entity& entity) {
  switch (entity.getType()) {
    case Entity::kTransform: return convertTransform(static_cast<Transform&>(entity));
    case Entity::kCamera: return convertCamera(static_cast<Camera&>(entity));
    case Entity::kLight: return convertLight(static_cast<Light&>(entity));
    case Entity::kMesh: return convertMesh(static_cast<Mesh&>(entity));
    case Entity::kPoints: return convertPoints(static_cast<Points&>(entity));
    case Entity::kCurve: return convertCurve(static_cast<Curve&>(entity));
    default: return;
  }
}

// Curves stay unchanged unless a converter overrides this.
void EntityConverter::convertAnimationCurve(AnimationCurve&) {}

}  // namespace kv
