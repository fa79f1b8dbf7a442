/*
 * Turns Z-up data to Y-up in one of two ways. FlipYZ_ZUpCorrector rewrites every vector, rotation,
 * matrix and array of each entity with the Y/Z swap S. It gives cameras and lights an extra
 * quarter-turn so they keep looking along their -Z. RotateX_ZUpCorrector turns only root
 * transforms and the animations of root paths, leaving child data in local space. Both turn curve
 * keys through turnVectorKeys.
 */
#include "kv/convert/ZUpCorrectors.h"

#include "kv/convert/AxisMath.h"

namespace kv {

namespace {

// Cameras and lights look along their own -Z.
bool looksAlongZ(uint32_t entityType) {
  return entityType == Entity::kCamera || entityType == Entity::kLight;
}

template <class T>
void swapYZNegate(ku::AlignedArray<T>& array) {
  axes::forEachElement(array, [](T& v) { v = axes::swapYZNegate(v); });
}

// Turns float3 and float4 keys of a spatial curve; true when the curve holds rotations.
bool turnVectorKeys(AnimationCurve& curve) {
  if ((curve.flags & AnimationCurve::kSpatial) == 0) return false;
  // Axis-swap-only curves trade y and z without the sign: (1, 2, 3) becomes (1, 3, 2) instead of
  // (1, 3, -2).
  const bool swapOnly = (curve.flags & AnimationCurve::kAxisSwapOnly) != 0;
  switch (curve.dataType) {
    case KeyType<ku::float3>::code:
      axes::changeKeys<ku::float3>(curve, [swapOnly](ku::float3 v) {
        return swapOnly ? axes::swapYZ(v) : axes::swapYZNegate(v);
      });
      return false;
    case KeyType<ku::float4>::code:
      axes::changeKeys<ku::float4>(curve, [swapOnly](ku::float4 v) {
        return swapOnly ? axes::swapYZ(v) : axes::swapYZNegate(v);
      });
      return false;
    // Rotation keys are left to the caller, which knows whether the entity needs the extra
    // quarter-turn.
    default: return curve.dataType == KeyType<ku::quatf>::code;
  }
}

}  // namespace

// --- FlipYZ_ZUpCorrector ---

void FlipYZ_ZUpCorrector::convertAnimation(Animation& animation) {
  const bool turnRotation = looksAlongZ(uint32_t(animation.entityType));
  for (const auto& curve : animation.curves) {
    // Only spatial rotation curves get past this; vector keys were already turned inside
    // turnVectorKeys.
    if (curve == nullptr || !turnVectorKeys(*curve)) continue;
    // A camera's or light's rotation track gets the same quarter-turn as its rotation field in
    // convertTransform, so animated and static poses agree.
    if (turnRotation && curve->name == "Transform.rotation") {
      axes::changeKeys<ku::quatf>(
          *curve, [](ku::quatf q) { return axes::timesQ90(axes::swapYZNegate(q)); });
    } else {
      axes::changeKeys<ku::quatf>(*curve, [](ku::quatf q) { return axes::swapYZNegate(q); });
    }
  }
}

void FlipYZ_ZUpCorrector::convertTransform(Transform& transform) {
  // (1, 2, 3) becomes (1, 3, -2); an unset y moves to z without taking a sign.
  transform.position = axes::swapYZNegateField(transform.position);
  const bool turn = looksAlongZ(transform.getType());
  axes::changeRotation(transform.rotation, [turn](const ku::quatf& q) {
    const ku::quatf swapped = axes::swapYZNegate(q);
    return turn ? axes::timesQ90(swapped) : swapped;
  });
  // Scales only trade places: a size has no direction to reverse.
  transform.scale = axes::swapYZ(transform.scale);
}

void FlipYZ_ZUpCorrector::convertCamera(Camera& camera) {
  convertTransform(camera);
  for (ku::float4x4* m : {&camera.cameraMatrix0, &camera.cameraMatrix1}) {
    // Besides keeping the unset matrix unset, the check avoids the negated cells turning zeros
    // into -0.0.
    if (!axes::isZero(*m)) axes::swapYZNegate(*m);
  }
}

void FlipYZ_ZUpCorrector::convertLight(Light& light) { convertTransform(light); }

void FlipYZ_ZUpCorrector::convertMesh(Mesh& mesh) {
  convertTransform(mesh);
  swapYZNegate(mesh.points);
  swapYZNegate(mesh.normals);
  swapYZNegate(mesh.velocities);
  swapYZNegate(mesh.tangents);
  axes::forEachBone(mesh, [](BoneData& bone) { axes::swapYZNegate(bone.bindPose); });
  axes::forEachFrame(mesh, [](BlendShapeFrameData& frame) {
    swapYZNegate(frame.points);
    swapYZNegate(frame.normals);
    swapYZNegate(frame.tangents);
  });
}

void FlipYZ_ZUpCorrector::convertPoints(Points& points) {
  convertTransform(points);
  swapYZNegate(points.points);
  swapYZNegate(points.rotations);
  // This array is swapped without a sign, as scales are.
  axes::forEachElement(points.pointsFloat3A, [](ku::float3& v) { v = axes::swapYZ(v); });
}

void FlipYZ_ZUpCorrector::convertCurve(Curve& curve) {
  convertTransform(curve);
  axes::forEachSplineArray(curve, [](auto& array) { swapYZNegate(array); });
}

// --- RotateX_ZUpCorrector ---

void RotateX_ZUpCorrector::convertAnimation(Animation& animation) {
  // Only root animations turn, as only roots do in convertTransform; children ride on their turned
  // parent.
  if (isRootPath(animation.path)) EntityConverter::convertAnimation(animation);
}

void RotateX_ZUpCorrector::convertTransform(Transform& transform) {
  // Children keep their local values, and turning the root carries them along. This is also why
  // the typed methods below touch no mesh, point or curve arrays.
  if (!transform.isRoot()) return;
  transform.position = axes::swapYZNegateField(transform.position);
  // Left-multiplying applies q90 after q, in the parent's frame.
  axes::changeRotation(transform.rotation, [](const ku::quatf& q) { return axes::q90Times(q); });
  transform.scale = axes::swapYZ(transform.scale);
}

void RotateX_ZUpCorrector::convertCamera(Camera& camera) { convertTransform(camera); }
void RotateX_ZUpCorrector::convertLight(Light& light) { convertTransform(light); }
void RotateX_ZUpCorrector::convertMesh(Mesh& mesh) { convertTransform(mesh); }
void RotateX_ZUpCorrector::convertPoints(Points& points) { convertTransform(points); }
void RotateX_ZUpCorrector::convertCurve(Curve& curve) { convertTransform(curve); }

void RotateX_ZUpCorrector::convertAnimationCurve(AnimationCurve& curve) {
  if (turnVectorKeys(curve))
    axes::changeKeys<ku::quatf>(curve, [](ku::quatf q) { return axes::q90Times(q); });
}

}  // namespace kv
