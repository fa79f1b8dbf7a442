#include "bridge/scene/ZelkModelUtils.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bridge/base/ParallelRange.h"

namespace {

// Below this many vertices the work is done on the calling thread: starting workers would
// cost more than the transform (the result is the same either way).
constexpr std::size_t kSerialVertices = 16384;

// Runs body(first, last) over vertex ranges [first, last) of `vertices` vertices.
template <class Body>
void forEachVertexRange(std::size_t vertices, const Body& body) {
  forEachRange(vertices, kSerialVertices, body);
}

// Floats after the last whole triple have no vertex; they are zero in the result.
void zeroTail(std::size_t count, float* out) {
  const std::size_t whole = count / 3 * 3;
  if (whole != count) std::memset(out + whole, 0, (count - whole) * sizeof(float));
}

}  // namespace

namespace {

// The cofactor matrix of the upper-left 3x3 block, row by row.
struct Cofactors {
  explicit Cofactors(const Transform& m)
      : c00(m[5] * m[10] - m[9] * m[6]), c01(m[2] * m[9] - m[1] * m[10]),
        c02(m[1] * m[6] - m[2] * m[5]), c10(m[8] * m[6] - m[4] * m[10]),
        c11(m[0] * m[10] - m[2] * m[8]), c12(m[2] * m[4] - m[0] * m[6]),
        c20(m[4] * m[9] - m[8] * m[5]), c21(m[1] * m[8] - m[0] * m[9]),
        c22(m[0] * m[5] - m[1] * m[4]) {}
  float c00, c01, c02, c10, c11, c12, c20, c21, c22;
};

// One vertex, one normal: the definitions. The vector paths below do the same operations in
// the same order lane by lane, so both give identical bits.
inline void vertexAt(const float* in, const Transform& m, float* out) {
  const float x = in[0], y = in[1], z = in[2];
  out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
  out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
  out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

inline void normalAt(const float* in, const Cofactors& c, float* out) {
  const float x = in[0], y = in[1], z = in[2];
  float rx = c.c00 * x + c.c01 * y + c.c02 * z;
  float ry = c.c10 * x + c.c11 * y + c.c12 * z;
  float rz = c.c20 * x + c.c21 * y + c.c22 * z;
  const float length = std::sqrt(rx * rx + ry * ry + rz * rz);
  if (length != 0.0f) {  // true for NaN as well
    rx /= length;
    ry /= length;
    rz /= length;
  }
  out[0] = rx;
  out[1] = ry;
  out[2] = rz;
}

#if defined(__SSE2__)
// Four interleaved vertices (12 floats) as one register per coordinate, and back. Plain
// SSE2, which every x86-64 processor has: the scalar loop does not vectorise because of the
// stride of 3, and one thread of it falls well short of memory speed.
struct Quad {
  __m128 x, y, z;
};

inline Quad load4(const float* p) {
  const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
  const __m128 b2c1 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2));
  const __m128 a1b0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));
  const __m128 b3c2 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));
  const __m128 a2b1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2));
  return {_mm_shuffle_ps(a, b2c1, _MM_SHUFFLE(2, 0, 3, 0)),
          _mm_shuffle_ps(a1b0, b3c2, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(a2b1, c, _MM_SHUFFLE(3, 0, 2, 0))};
}

inline void store4(const Quad& q, float* p) {
  const __m128 x01y01 = _mm_shuffle_ps(q.x, q.y, _MM_SHUFFLE(1, 0, 1, 0));
  const __m128 z0x1 = _mm_shuffle_ps(q.z, q.x, _MM_SHUFFLE(1, 1, 0, 0));
  const __m128 y1z1 = _mm_shuffle_ps(q.y, q.z, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 x2y2 = _mm_shuffle_ps(q.x, q.y, _MM_SHUFFLE(2, 2, 2, 2));
  const __m128 z2x3 = _mm_shuffle_ps(q.z, q.x, _MM_SHUFFLE(3, 3, 2, 2));
  const __m128 y3z3 = _mm_shuffle_ps(q.y, q.z, _MM_SHUFFLE(3, 3, 3, 3));
  _mm_storeu_ps(p, _mm_shuffle_ps(x01y01, z0x1, _MM_SHUFFLE(2, 0, 2, 0)));
  _mm_storeu_ps(p + 4, _mm_shuffle_ps(y1z1, x2y2, _MM_SHUFFLE(2, 0, 2, 0)));
  _mm_storeu_ps(p + 8, _mm_shuffle_ps(z2x3, y3z3, _MM_SHUFFLE(2, 0, 2, 0)));
}

// a x + b y + c z (+ d), evaluated left to right like the scalar definitions.
inline __m128 row(float a, float b, float c, const Quad& q) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a), q.x), _mm_mul_ps(_mm_set1_ps(b), q.y)),
                    _mm_mul_ps(_mm_set1_ps(c), q.z));
}

void vertexRange(const float* in, const Transform& m, float* out, std::size_t first,
                 std::size_t last) {
  std::size_t k = first;
  for (; k + 4 <= last; k += 4) {
    const Quad q = load4(in + 3 * k);
    store4({_mm_add_ps(row(m[0], m[4], m[8], q), _mm_set1_ps(m[12])),
            _mm_add_ps(row(m[1], m[5], m[9], q), _mm_set1_ps(m[13])),
            _mm_add_ps(row(m[2], m[6], m[10], q), _mm_set1_ps(m[14]))},
           out + 3 * k);
  }
  for (; k < last; ++k) vertexAt(in + 3 * k, m, out + 3 * k);
}

void normalRange(const float* in, const Cofactors& c, float* out, std::size_t first,
                 std::size_t last) {
  std::size_t k = first;
  for (; k + 4 <= last; k += 4) {
    const Quad q = load4(in + 3 * k);
    const Quad r{row(c.c00, c.c01, c.c02, q), row(c.c10, c.c11, c.c12, q),
                 row(c.c20, c.c21, c.c22, q)};
    const __m128 length = _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(r.x, r.x), _mm_mul_ps(r.y, r.y)), _mm_mul_ps(r.z, r.z)));
    const __m128 divide = _mm_cmpneq_ps(length, _mm_setzero_ps());  // true for NaN
    auto pick = [&](__m128 v) {
      return _mm_or_ps(_mm_and_ps(divide, _mm_div_ps(v, length)), _mm_andnot_ps(divide, v));
    };
    store4({pick(r.x), pick(r.y), pick(r.z)}, out + 3 * k);
  }
  for (; k < last; ++k) normalAt(in + 3 * k, c, out + 3 * k);
}
#else
void vertexRange(const float* in, const Transform& m, float* out, std::size_t first,
                 std::size_t last) {
  for (std::size_t k = first; k < last; ++k) vertexAt(in + 3 * k, m, out + 3 * k);
}

void normalRange(const float* in, const Cofactors& c, float* out, std::size_t first,
                 std::size_t last) {
  for (std::size_t k = first; k < last; ++k) normalAt(in + 3 * k, c, out + 3 * k);
}
#endif

}  // namespace

void ZelkModelUtils::calcWorldVertex(const float* in, std::size_t count, const Transform& m,
                                     float* out) {
  forEachVertexRange(count / 3, [&](std::size_t first, std::size_t last) {
    vertexRange(in, m, out, first, last);
  });
  zeroTail(count, out);
}

void ZelkModelUtils::calcWorldNormal(const float* in, std::size_t count, const Transform& m,
                                     float* out) {
  const Cofactors cofactors(m);  // once per call
  forEachVertexRange(count / 3, [&](std::size_t first, std::size_t last) {
    normalRange(in, cofactors, out, first, last);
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
