/*
 * Mirrors X through every entity type. Each typed method first runs convertTransform on the
 * entity's own position and rotation. It then negates x in its arrays through kv::invertX and
 * mirrors its matrices. Meshes reach bones and blend-shape frames through own copies. Animation
 * curves are changed key by key.
 */
#include "kv/convert/HandednessCorrector.h"

#include "kv/convert/AxisMath.h"
#include "kv/wire/ChunkedKernels.h"

namespace kv {

namespace {

template <class T>
void negateX(ku::AlignedArray<T>& array) {
  if (!array.empty()) kv::invertX(array.mutableData(), array.size());
}

void mirrorCameraMatrix(ku::float4x4& m) {
  // Mirroring negates zeros into -0.0, whose bytes are not zero, so an unset matrix would stop
  // reading as unset; it is skipped.
  if (!axes::isZero(m)) axes::mirrorX(m);
}

}  // namespace

void FlipX_HandednessCorrector::convertTransform(Transform& transform) {
  // An unset x (+infinity) stays; 2 becomes -2.
  transform.position.x = axes::negateField(transform.position.x);
  // (0.1, 0.2, 0.3, 0.9) becomes (0.1, -0.2, -0.3, 0.9); a rotation with any unset component stays
  // whole.
  axes::changeRotation(transform.rotation, [](const ku::quatf& q) { return axes::mirrorX(q); });
}

void FlipX_HandednessCorrector::convertCamera(Camera& camera) {
  convertTransform(camera);
  mirrorCameraMatrix(camera.cameraMatrix0);
  mirrorCameraMatrix(camera.cameraMatrix1);
}

void FlipX_HandednessCorrector::convertLight(Light& light) { convertTransform(light); }

void FlipX_HandednessCorrector::convertMesh(Mesh& mesh) {
  convertTransform(mesh);
  negateX(mesh.points);
  negateX(mesh.normals);
  negateX(mesh.tangents);
  negateX(mesh.velocities);
  axes::forEachBone(mesh, [](BoneData& bone) { axes::mirrorX(bone.bindPose); });
  axes::forEachFrame(mesh, [](BlendShapeFrameData& frame) {
    negateX(frame.points);
    negateX(frame.normals);
    negateX(frame.tangents);
  });
}

void FlipX_HandednessCorrector::convertPoints(Points& points) {
  convertTransform(points);
  negateX(points.points);
  negateX(points.pointsFloat3A);
  axes::forEachElement(points.rotations, [](ku::quatf& q) { q = axes::mirrorX(q); });
}

void FlipX_HandednessCorrector::convertCurve(Curve& curve) {
  convertTransform(curve);
  axes::forEachSplineArray(curve, [](auto& array) { negateX(array); });
}

void FlipX_HandednessCorrector::convertAnimationCurve(AnimationCurve& curve) {
  // Past this check, a float3 key (1, 2, 3) becomes (-1, 2, 3); key types not listed below stay.
  if ((curve.flags & AnimationCurve::kSpatial) == 0 ||
      (curve.flags & AnimationCurve::kAxisSwapOnly) != 0)
    return;
  switch (curve.dataType) {
    case KeyType<ku::float3>::code:
      return axes::changeKeys<ku::float3>(curve, [](ku::float3 v) {
        return ku::float3{-v.x, v.y, v.z};
      });
    case KeyType<ku::float4>::code:
      return axes::changeKeys<ku::float4>(curve, [](ku::float4 v) {
        return ku::float4{-v.x, v.y, v.z, v.w};
      });
    case KeyType<ku::quatf>::code:
      return axes::changeKeys<ku::quatf>(curve, [](ku::quatf q) { return axes::mirrorX(q); });
    default: return;
  }
}

}  // namespace kv
