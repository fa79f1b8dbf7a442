// Matrix transforms of float3 arrays: row vectors times the upper 3x3 part of a float4x4, plus
// row 3 for points. The fourth column is never read.
#include "ku/simd/target.h"
#include "ku/simd/geometry_lanes.h"

namespace {

constexpr int64_t kuStreamBytes = int64_t(16) << 20;

// One output component: x*m[k] + y*m[4+k] + z*m[8+k] (+ m[12+k]), in the dot-product order of
// the build (rounded step by step; fused from the rounded y product in AVX-512).
template <bool kPoints, class V>
static inline V kuTransformComponent(V x, V y, V z, const V* col) {
  const V s = kuDot(x, y, z, col[0], col[1], col[2]);
  return kPoints ? kuAdd(s, col[3]) : s;
}

// Four 32-bit lanes repeated across every 128-bit lane of V.
template <class V>
static inline V kuRepeat(__m128 v) {
  V r = kuSplat<V>(0.0f);
  for (int j = 0; j < kuWidth<V> / 4; ++j) kuSetChunk(&r, j, v);
  return r;
}

template <bool kPoints>
static inline void kuTransform(const ku::float4x4* m, const ku::float3* src, ku::float3* dst,
                               int32_t n) {
  if (n <= 0) return;
  using V = __m128;
  using B = KuBlock;
  // A block is computed in its interleaved layout: per 128-bit lane, the three registers hold
  // x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3, so output register r needs, lane by lane, the
  // matrix columns kColumn[r] of rows 0 to 3, and the inputs' x, y, z spread to match.
  static constexpr int kColumn[3][4] = {{0, 1, 2, 0}, {1, 2, 0, 1}, {2, 0, 1, 2}};
  B coefB[3][4];
  V colS[3][4];  // column k, rows 0 to 3, for single vectors
  for (int r = 0; r < 3; ++r) {
    for (int row = 0; row < 4; ++row) {
      const float* mr = m->m[row];
      coefB[r][row] = kuRepeat<B>(
          _mm_setr_ps(mr[kColumn[r][0]], mr[kColumn[r][1]], mr[kColumn[r][2]], mr[kColumn[r][3]]));
      colS[r][row] = kuSplat<V>(mr[r]);
    }
  }
  const float* in = &src->x;
  float* out = &dst->x;
  const int64_t blocked = int64_t(n) & ~int64_t(kLanes - 1);
  // Results far larger than the caches go past them: normal stores would first read every
  // destination line from memory. Streaming needs an aligned destination (as the library's
  // aligned arrays are); any other destination is stored normally, with the same results.
  const bool stream = blocked * 12 >= kuStreamBytes &&
                      (reinterpret_cast<uintptr_t>(out) & (kuStreamAlignment - 1)) == 0;
  for (int64_t i = 0; i < blocked; i += kLanes) {
    B a, b, c;
    if (stream) _mm_prefetch(reinterpret_cast<const char*>(in + 3 * i) + 1024, _MM_HINT_T0);
    kuLoadGroup3(in + 3 * i, &a, &b, &c);  // the whole block is read before it is written
    B t = KU_SHUF(a, b, 1, 1, 0, 0), u = KU_SHUF(a, b, 2, 2, 1, 1);
    const B oa = kuTransformComponent<kPoints>(KU_SHUF(a, a, 0, 0, 0, 3), KU_SHUF(t, t, 0, 0, 0, 2),
                                               KU_SHUF(u, u, 0, 0, 0, 2), coefB[0]);
    const B ob = kuTransformComponent<kPoints>(KU_SHUF(a, b, 3, 3, 2, 2), KU_SHUF(b, b, 0, 0, 3, 3),
                                               KU_SHUF(b, c, 1, 1, 0, 0), coefB[1]);
    t = KU_SHUF(b, c, 2, 2, 1, 1);
    u = KU_SHUF(b, c, 3, 3, 2, 2);
    const B oc = kuTransformComponent<kPoints>(KU_SHUF(t, t, 0, 2, 2, 2), KU_SHUF(u, u, 0, 2, 2, 2),
                                               KU_SHUF(c, c, 0, 3, 3, 3), coefB[2]);
    if (stream)
      kuStoreGroup3<true>(out + 3 * i, oa, ob, oc);
    else
      kuStoreGroup3<false>(out + 3 * i, oa, ob, oc);
  }
  if (stream) _mm_sfence();  // streamed results ordered before anything the caller stores next
  for (int64_t i = blocked; i < n; ++i) {  // one vector at a time, only inside the count
    const V x = _mm_set_ss(in[3 * i]), y = _mm_set_ss(in[3 * i + 1]), z = _mm_set_ss(in[3 * i + 2]);
    const float ox = _mm_cvtss_f32(kuTransformComponent<kPoints>(x, y, z, colS[0]));
    const float oy = _mm_cvtss_f32(kuTransformComponent<kPoints>(x, y, z, colS[1]));
    const float oz = _mm_cvtss_f32(kuTransformComponent<kPoints>(x, y, z, colS[2]));
    out[3 * i] = ox;
    out[3 * i + 1] = oy;
    out[3 * i + 2] = oz;
  }
}

}  // namespace

namespace ku::simd::KU_ISA {

void mulVectors(const float4x4* m, const float3* src, float3* dst, int32_t n) {
  kuTransform<false>(m, src, dst, n);
}

void mulPoints(const float4x4* m, const float3* src, float3* dst, int32_t n) {
  kuTransform<true>(m, src, dst, n);
}

}  // namespace ku::simd::KU_ISA
