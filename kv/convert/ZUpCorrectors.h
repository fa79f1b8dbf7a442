// The two ways from a Z-up system to the Y-up one.
//
// FlipYZ_ZUpCorrector changes the axes of everything: vectors and positions by
// S = (x, y, z) -> (x, z, -y), rotations (x, y, z, w) -> (x, z, -y, w), scales by the plain
// swap (x, z, y), matrices by S.M.S^T. Cameras and lights, which look along their own -Z,
// then turn by q90 (-90 degrees about X) on the right so they look the same way as before.
//
// RotateX_ZUpCorrector turns only the roots of the hierarchy (entities and animations whose
// path is one level deep) by q90 on the left: position by S, rotation q90 (x) q, and scale by
// the plain swap; everything below a root, and every entity's own data, stays.
//
// Animation curves change only when marked kSpatial: float3 keys by S, or by the plain swap
// with kAxisSwapOnly; float4 keys (x, z, -y, w), or (x, z, y, w) with kAxisSwapOnly;
// rotation keys as the class turns rotations. FlipYZ turns the keys of "Transform.rotation"
// of cameras and lights by q90 as well, so it works on whole animations.
//
// Three FlipYZ, or seven RotateX, undo one (q90 to the eighth power is the identity).
#pragma once

#include "kv/convert/EntityConverter.h"

namespace kv {

class FlipYZ_ZUpCorrector : public EntityConverter {
public:
  void convertAnimation(Animation& animation) override;
  void convertTransform(Transform& transform) override;
  void convertCamera(Camera& camera) override;
  void convertLight(Light& light) override;
  void convertMesh(Mesh& mesh) override;
  void convertPoints(Points& points) override;
  void convertCurve(Curve& curve) override;
};

class RotateX_ZUpCorrector : public EntityConverter {
public:
  void convertAnimation(Animation& animation) override;
  void convertTransform(Transform& transform) override;
  void convertCamera(Camera& camera) override;
  void convertLight(Light& light) override;
  void convertMesh(Mesh& mesh) override;
  void convertPoints(Points& points) override;
  void convertCurve(Curve& curve) override;
  void convertAnimationCurve(AnimationCurve& curve) override;
};

}  // namespace kv
