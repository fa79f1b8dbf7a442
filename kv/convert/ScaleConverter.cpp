/*
 * Multiplies lengths by the converter's factor. Each typed method scales the transform position
 * through the unset-keeping field form, then the entity's own length data. Array work goes to
 * kv::scale over writable storage. Animation keys scale only on curves flagged kScaled.
 */
#include "kv/convert/ScaleConverter.h"

#include "kv/convert/AxisMath.h"
#include "kv/wire/ChunkedKernels.h"

namespace kv {

namespace {

void scalePositions(ku::AlignedArray<ku::float3>& array, float f) {
  if (!array.empty()) kv::scale(array.mutableData(), f, array.size());
}

}  // namespace

void ScaleConverter::convertTransform(Transform& transform) {
  // With factor 0.01, (200, +inf, 50) becomes (2, +inf, 0.5) and the unset y is kept.
  transform.position = axes::scaleField(transform.position, factor);
}

void ScaleConverter::convertCamera(Camera& camera) {
  convertTransform(camera);
  camera.cameraFloat1 *= factor;
  camera.cameraFloat2 *= factor;
  axes::scaleTranslation(camera.cameraMatrix0, factor);
  // Only row 3, the translation, scales. An all-zero (unset) matrix stays all zero, since zero
  // times a positive factor is +0.
  axes::scaleTranslation(camera.cameraMatrix1, factor);
}

void ScaleConverter::convertLight(Light& light) {
  convertTransform(light);
  light.lightFloat1 = axes::scaleField(light.lightFloat1, factor);
}

void ScaleConverter::convertMesh(Mesh& mesh) {
  convertTransform(mesh);
  scalePositions(mesh.points, factor);
  // Only the bind pose's translation row is a length; its rotation part stays.
  axes::forEachBone(mesh, [&](BoneData& bone) { axes::scaleTranslation(bone.bindPose, factor); });
  axes::forEachFrame(mesh,
                     [&](BlendShapeFrameData& frame) { scalePositions(frame.points, factor); });
}

void ScaleConverter::convertPoints(Points& points) {
  convertTransform(points);
  scalePositions(points.points, factor);
}

void ScaleConverter::convertCurve(Curve& curve) {
  convertTransform(curve);
  axes::forEachSplineArray(curve, [&](auto& array) { scalePositions(array, factor); });
}

void ScaleConverter::convertAnimationCurve(AnimationCurve& curve) {
  if ((curve.flags & AnimationCurve::kScaled) == 0) return;
  const float f = factor;
  switch (curve.dataType) {
    case KeyType<float>::code:
      return axes::changeKeys<float>(curve, [f](float v) { return v * f; });
    case KeyType<ku::float2>::code:
      return axes::changeKeys<ku::float2>(curve, [f](ku::float2 v) {
        return ku::float2{v.x * f, v.y * f};
      });
    case KeyType<ku::float3>::code:
      return axes::changeKeys<ku::float3>(curve, [f](ku::float3 v) {
        return ku::float3{v.x * f, v.y * f, v.z * f};
      });
    case KeyType<ku::float4>::code:
      return axes::changeKeys<ku::float4>(curve, [f](ku::float4 v) {
        // All four components scale, w included.
        return ku::float4{v.x * f, v.y * f, v.z * f, v.w * f};
      });
    default: return;  // integers and rotations have no unit
  }
}

}  // namespace kv
