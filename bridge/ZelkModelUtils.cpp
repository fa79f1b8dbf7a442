/*
 * Maps flat x, y, z float arrays of positions or normals into world space through a transform
 * whose elements 0 to 10 hold the linear part and 12 to 14 the translation. Each vertex is
 * computed on its own, so arrays of 16384 vertices or more are split across TBB workers in ranges.
 * Floats past the last whole triple are zeroed. The vector overloads size a result like the input
 * and call the pointer forms.
 */
#include "bridge/ZelkModelUtils.h"

#include <cmath>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

// Below this many vertices the work is done on the calling thread: starting workers would
// cost more than the transform (the result is the same either way).
constexpr std::size_t kSerialVertices = 16384;

// Runs body(first, last) over vertex ranges [first, last) of `vertices` vertices.
template <class Body>
void forEachVertexRange(std::size_t vertices, const Body& body) {
  if (vertices == 0) return;
  if (vertices < kSerialVertices) {
    body(std::size_t{0}, vertices);
    return;
  }
  // Ranges of up to 4096 vertices write disjoint parts of out, so the workers need no locking.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertices, 4096),
                    [&](const tbb::blocked_range<std::size_t>& r) { body(r.begin(), r.end()); });
}

// Floats after the last whole triple have no vertex; they are zero in the result.
void zeroTail(std::size_t count, float* out) {
  // With count 10, whole is 9 and only out[9] is zeroed.
  const std::size_t whole = count / 3 * 3;
  if (whole != count) std::memset(out + whole, 0, (count - whole) * sizeof(float));
}

}  // namespace

void ZelkModelUtils::calcWorldVertex(const float* in, std::size_t count, const Transform& m,
                                     float* out) {
  const float m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4], m5 = m[5], m6 = m[6];
  const float m8 = m[8], m9 = m[9], m10 = m[10], m12 = m[12], m13 = m[13], m14 = m[14];
  forEachVertexRange(count / 3, [=](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      // All three inputs are read before any output is written, so out may be the same array as
      // in.
      const float x = in[3 * k], y = in[3 * k + 1], z = in[3 * k + 2];
      out[3 * k] = m0 * x + m4 * y + m8 * z + m12;
      out[3 * k + 1] = m1 * x + m5 * y + m9 * z + m13;
      out[3 * k + 2] = m2 * x + m6 * y + m10 * z + m14;
    }
  });
  zeroTail(count, out);
}

void ZelkModelUtils::calcWorldNormal(const float* in, std::size_t count, const Transform& m,
                                     float* out) {
  // These are the cofactors of the upper 3×3 block, a scaled inverse-transpose: for a uniform
  // scale of 2, each result is four times the normal before normalizing, and a negative
  // determinant flips its direction.
  const float c00 = m[5] * m[10] - m[9] * m[6], c01 = m[2] * m[9] - m[1] * m[10],
              c02 = m[1] * m[6] - m[2] * m[5];
  const float c10 = m[8] * m[6] - m[4] * m[10], c11 = m[0] * m[10] - m[2] * m[8],
              c12 = m[2] * m[4] - m[0] * m[6];
  const float c20 = m[4] * m[9] - m[8] * m[5], c21 = m[1] * m[8] - m[0] * m[9],
              c22 = m[0] * m[5] - m[1] * m[4];
  forEachVertexRange(count / 3, [=](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const float x = in[3 * k], y = in[3 * k + 1], z = in[3 * k + 2];
      float rx = c00 * x + c01 * y + c02 * z;
      float ry = c10 * x + c11 * y + c12 * z;
      float rz = c20 * x + c21 * y + c22 * z;
      const float length = std::sqrt(rx * rx + ry * ry + rz * rz);
      // A zero vector, as from a degenerate transform, is written as it is rather than divided.
      if (length != 0.0f) {  // true for NaN as well
        rx /= length;
        ry /= length;
        rz /= length;
      }
      out[3 * k] = rx;
      out[3 * k + 1] = ry;
      out[3 * k + 2] = rz;
    }
  });
  zeroTail(count, out);
}

std::vector<float> ZelkModelUtils::calcWorldVertex(const std::vector<float>& points,
                                                   const Transform& m) {
  std::vector<float> result(points.size());
  calcWorldVertex(points.data(), points.size(), m, result.data());
  return result;
}

std::vector<float> ZelkModelUtils::calcWorldNormal(const std::vector<float>& normals,
                                                   const Transform& m) {
  std::vector<float> result(normals.size());
  calcWorldNormal(normals.data(), normals.size(), m, result.data());
  return result;
}
