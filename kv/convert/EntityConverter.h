// One elementary change of coordinate system (a unit scale, a mirror of X, a turn from Z up
// to Y up) applied in place to entities and animations before they are sent. A producer
// keeps a list of them (createEntityConverters, EntityConverters.h) and runs each in order.
//
// convert dispatches on the entity's type code: 1 transform, 2 camera, 3 light, 4 mesh,
// 5 points, 6 curve; any other code is left alone. Empty entries of lists (splines, bones,
// blend shapes, frames, animations, curves) are skipped. No converter changes key times.
//
// Contracts every converter keeps:
// - A float field that is unset (+infinity) stays unset: vectors move their unset components
//   as they move the others, never negating or scaling them; a rotation with an unset
//   component, and a camera matrix that is all zero (the camera's unset value), stay as they
//   are.
// - Arrays are written through their writable access, so a borrowed view (a stream's bytes,
//   a clone's source) is copied into own storage first and its owner never changes. Mesh
//   records (bones, blend shapes, frames) that another holder shares, as clones and merges
//   do, are replaced by the mesh's own copy before they change.
// - Bounds are not recomputed; callers run updateBounds when they need them.
//
// Converters hold no state besides a scale factor: any thread may use one, while the object
// it converts is used by no other thread.
#pragma once

#include "kv/animation/Animation.h"
#include "kv/animation/AnimationClip.h"
#include "kv/animation/AnimationCurve.h"
#include "kv/entity/Camera.h"
#include "kv/entity/Curve.h"
#include "kv/entity/Entity.h"
#include "kv/entity/Light.h"
#include "kv/entity/Points.h"
#include "kv/entity/Transform.h"
#include "kv/mesh/Mesh.h"

namespace kv {

class EntityConverter {
public:
  virtual ~EntityConverter() = default;
  // Each curve of the animation, in order.
  virtual void convertAnimation(Animation& animation);
  // Each animation of the clip, in order.
  virtual void convertAnimationClip(AnimationClip& clip);
  virtual void convert(Entity& entity);
  virtual void convertTransform(Transform& transform) = 0;
  virtual void convertCamera(Camera& camera) = 0;
  virtual void convertLight(Light& light) = 0;
  virtual void convertMesh(Mesh& mesh) = 0;
  virtual void convertPoints(Points& points) = 0;
  virtual void convertCurve(Curve& curve) = 0;
  // Nothing here.
  virtual void convertAnimationCurve(AnimationCurve& curve);
};

}  // namespace kv
