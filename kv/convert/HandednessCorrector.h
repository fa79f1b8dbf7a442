// FlipX_HandednessCorrector: from one handedness to the other by mirroring the X axis.
//
// Positions, directions and the x of tangents are negated in x (face winding and the
// tangents' w stay: the scene changes hands, its objects are not turned inside out);
// rotations (x, y, z, w) become (x, -y, -z, w); the camera matrices and bones' bind poses
// are mirrored (row 0 and column 0 negated, the diagonal kept). Scales, colours, UVs and
// bounds stay. Animation curves change only when marked kSpatial and not kAxisSwapOnly:
// float3 and float4 keys negate x, rotation keys mirror as above.
#pragma once

#include "kv/convert/EntityConverter.h"

namespace kv {

class FlipX_HandednessCorrector : public EntityConverter {
public:
  void convertTransform(Transform& transform) override;
  void convertCamera(Camera& camera) override;
  void convertLight(Light& light) override;
  void convertMesh(Mesh& mesh) override;
  void convertPoints(Points& points) override;
  void convertCurve(Curve& curve) override;
  void convertAnimationCurve(AnimationCurve& curve) override;
};

}  // namespace kv
