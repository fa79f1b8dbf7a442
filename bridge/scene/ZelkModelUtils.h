#pragma once
// World-space transforms of vertex positions and normals by an instance's matrix, used to
// merge meshes and to bake transforms into mesh copies. The per-vertex work is spread over
// worker threads; every worker reads the input and the matrix and writes its own triples.
#include <cstddef>
#include <vector>

#include "bridge/scene/Instance.h"

class ZelkModelUtils {
public:
  // Each point (x, y, z) at float index 3k becomes
  // (m0x + m4y + m8z + m12, m1x + m5y + m9z + m13, m2x + m6y + m10z + m14).
  // The result has as many floats as `points`; floats after the last whole triple are 0.
  static std::vector<float> calcWorldVertex(const std::vector<float>& points, const Transform& m);

  // Each normal n becomes C n / |C n|, with C the cofactor matrix of the upper-left 3x3
  // block (computed once per call). There is no division by the determinant, so a mirroring
  // matrix reverses normals relative to the inverse transpose. A zero-length result stays
  // (0, 0, 0); a NaN length divides. Same result size rule as calcWorldVertex.
  static std::vector<float> calcWorldNormal(const std::vector<float>& normals, const Transform& m);

  // The same transforms into a caller's buffer: `out` receives `count` floats (it may not
  // overlap `in`). These let a merge write straight into its growing arrays and let callers
  // avoid the zero-fill of a fresh vector.
  static void calcWorldVertex(const float* in, std::size_t count, const Transform& m, float* out);
  static void calcWorldNormal(const float* in, std::size_t count, const Transform& m, float* out);
};
