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

template <bool kPoints>
static inline void kuTransform(const ku::float4x4* m, const ku::float3* src, ku::float3* dst, int32_t n) {
  if (n <= 0) return;
  using V = __m128;
  using B = KuBlock;
  // Column k of the 3x3 part and the translation, broadcast once for blocks and singles.
  B colB[3][4];
  V colS[3][4];
  for (int k = 0; k < 3; ++k) {
    for (int r = 0; r < 4; ++r) {
      colB[k][r] = kuSplat<B>(m->m[r][k]);
      colS[k][r] = kuSplat<V>(m->m[r][k]);
    }
  }
  const float* in = &src->x;
  float* out = &dst->x;
  const int64_t blocked = int64_t(n) & ~int64_t(kLanes - 1);
  // Results far larger than the caches go past them: normal stores would first read every
  // destination line from memory. Streaming needs the 16-byte aligned destination the callers
  // normally give; any other destination is stored normally, with the same results.
  const bool stream = blocked * 12 >= kuStreamBytes && (reinterpret_cast<uintptr_t>(out) & 15) == 0;
  for (int64_t i = 0; i < blocked; i += kLanes) {
    B x, y, z;
    kuLoadFloat3(in + 3 * i, &x, &y, &z);  // the whole block is read before it is written
    const B ox = kuTransformComponent<kPoints>(x, y, z, colB[0]);
    const B oy = kuTransformComponent<kPoints>(x, y, z, colB[1]);
    const B oz = kuTransformComponent<kPoints>(x, y, z, colB[2]);
    if (stream) kuStoreFloat3<true>(out + 3 * i, ox, oy, oz);
    else kuStoreFloat3(out + 3 * i, ox, oy, oz);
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
