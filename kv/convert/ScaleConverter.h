// A uniform change of unit: every length is multiplied by `factor`.
//
// Lengths are positions (the transform's, points, spline points, blend-shape point deltas),
// the translation of the camera matrices and of bones' bind poses, the camera's
// cameraFloat1 and cameraFloat2 and the light's lightFloat1. Rotations, scales, directions
// (normals, tangents, velocities), colours and bounds stay. Animation curves change only
// when marked kScaled: every component of float, float2, float3 and float4 keys.
#pragma once

#include "kv/convert/EntityConverter.h"

namespace kv {

class ScaleConverter : public EntityConverter {
public:
  explicit ScaleConverter(float factor) : factor(factor) {}
  ~ScaleConverter() override = default;

  void convertTransform(Transform& transform) override;
  void convertCamera(Camera& camera) override;
  void convertLight(Light& light) override;
  void convertMesh(Mesh& mesh) override;
  void convertPoints(Points& points) override;
  void convertCurve(Curve& curve) override;
  void convertAnimationCurve(AnimationCurve& curve) override;

  float factor;
};

}  // namespace kv
