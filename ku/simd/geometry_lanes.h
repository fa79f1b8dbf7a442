// Lane primitives for the geometry kernels (transforms, vertex normals and tangents), for
// kernel sources only: included after ku/simd/target.h, compiled once per instruction set.
//
// Every operation is overloaded on the vector width (__m128, __m256, __m512), so one template
// serves blocks of every width. Which steps fuse is a property of the build, not of the width:
// the AVX-512 build fuses multiply-adds in its 128-bit code too (its single elements), while
// SSE4.1 and AVX round every product and sum. The estimate a width brings is its own: 12-bit
// for 128 and 256 bits, 14-bit for 512 bits.
//
// Vector groups of float3 and float4 values move between memory and lanes in 16-byte chunks:
// 128-bit lane j of a register holds the chunk of vectors 4j .. 4j + 3, so a de-interleaved
// register holds W consecutive components in order.
//
// Only static inline functions and templates in an anonymous namespace: each build keeps its
// own copy.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "ku/types.h"

#if defined(__FMA__)
#define KU_GEOMETRY_FUSED 1
#endif

namespace {

// ---- per-width basics ----

static inline __m128 kuAdd(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
static inline __m128 kuSub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
static inline __m128 kuMul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
static inline __m128 kuSqrt(__m128 a) { return _mm_sqrt_ps(a); }
static inline __m128 kuRcpEstimate(__m128 a) { return _mm_rcp_ps(a); }
static inline __m128 kuRsqrtEstimate(__m128 a) { return _mm_rsqrt_ps(a); }
static inline __m128 kuMax(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
static inline __m128 kuMin(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
static inline __m128 kuAbs(__m128 a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
static inline __m128 kuXor(__m128 a, __m128 b) { return _mm_xor_ps(a, b); }
static inline void kuSet1(__m128* v, float f) { *v = _mm_set1_ps(f); }
static inline __m128 kuLoad(const float* p, __m128*) { return _mm_loadu_ps(p); }
static inline void kuStore(float* p, __m128 v) { _mm_storeu_ps(p, v); }
// Comparisons give a lane mask; kuSelect(m, a, b) takes a where m is set, else b.
static inline __m128 kuGt(__m128 a, __m128 b) { return _mm_cmpgt_ps(a, b); }
static inline __m128 kuLe(__m128 a, __m128 b) { return _mm_cmple_ps(a, b); }
static inline __m128 kuLt(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
static inline __m128 kuOrdered(__m128 a) { return _mm_cmpord_ps(a, a); }
static inline __m128 kuAnd(__m128 m, __m128 n) { return _mm_and_ps(m, n); }
static inline __m128 kuOr(__m128 m, __m128 n) { return _mm_or_ps(m, n); }
static inline __m128 kuAndNot(__m128 m, __m128 n) { return _mm_andnot_ps(m, n); }  // ~m & n
static inline __m128 kuSelect(__m128 m, __m128 a, __m128 b) { return _mm_blendv_ps(b, a, m); }
static inline __m128 kuChunk(__m128 v, int) { return v; }
static inline void kuSetChunk(__m128* v, int, __m128 c) { *v = c; }

#if defined(__AVX__)
static inline __m256 kuAdd(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
static inline __m256 kuSub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
static inline __m256 kuMul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
static inline __m256 kuSqrt(__m256 a) { return _mm256_sqrt_ps(a); }
static inline __m256 kuRcpEstimate(__m256 a) { return _mm256_rcp_ps(a); }
static inline __m256 kuRsqrtEstimate(__m256 a) { return _mm256_rsqrt_ps(a); }
static inline __m256 kuMax(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
static inline __m256 kuMin(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
static inline __m256 kuAbs(__m256 a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
static inline __m256 kuXor(__m256 a, __m256 b) { return _mm256_xor_ps(a, b); }
static inline void kuSet1(__m256* v, float f) { *v = _mm256_set1_ps(f); }
static inline __m256 kuLoad(const float* p, __m256*) { return _mm256_loadu_ps(p); }
static inline void kuStore(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
static inline __m256 kuGt(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
static inline __m256 kuLe(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
static inline __m256 kuLt(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
static inline __m256 kuOrdered(__m256 a) { return _mm256_cmp_ps(a, a, _CMP_ORD_Q); }
static inline __m256 kuAnd(__m256 m, __m256 n) { return _mm256_and_ps(m, n); }
static inline __m256 kuOr(__m256 m, __m256 n) { return _mm256_or_ps(m, n); }
static inline __m256 kuAndNot(__m256 m, __m256 n) { return _mm256_andnot_ps(m, n); }
static inline __m256 kuSelect(__m256 m, __m256 a, __m256 b) { return _mm256_blendv_ps(b, a, m); }
static inline __m128 kuChunk(__m256 v, int j) {
  return j == 0 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1);
}
static inline void kuSetChunk(__m256* v, int j, __m128 c) {
  *v = j == 0 ? _mm256_insertf128_ps(*v, c, 0) : _mm256_insertf128_ps(*v, c, 1);
}
#endif

#if defined(__AVX512F__)
static inline __m512 kuAdd(__m512 a, __m512 b) { return _mm512_add_ps(a, b); }
static inline __m512 kuSub(__m512 a, __m512 b) { return _mm512_sub_ps(a, b); }
static inline __m512 kuMul(__m512 a, __m512 b) { return _mm512_mul_ps(a, b); }
static inline __m512 kuSqrt(__m512 a) { return _mm512_sqrt_ps(a); }
static inline __m512 kuRcpEstimate(__m512 a) { return _mm512_rcp14_ps(a); }
static inline __m512 kuRsqrtEstimate(__m512 a) { return _mm512_rsqrt14_ps(a); }
static inline __m512 kuMax(__m512 a, __m512 b) { return _mm512_max_ps(a, b); }
static inline __m512 kuMin(__m512 a, __m512 b) { return _mm512_min_ps(a, b); }
static inline __m512 kuAbs(__m512 a) { return _mm512_abs_ps(a); }
static inline __m512 kuXor(__m512 a, __m512 b) { return _mm512_xor_ps(a, b); }
static inline void kuSet1(__m512* v, float f) { *v = _mm512_set1_ps(f); }
static inline __m512 kuLoad(const float* p, __m512*) { return _mm512_loadu_ps(p); }
static inline void kuStore(float* p, __m512 v) { _mm512_storeu_ps(p, v); }
static inline __mmask16 kuGt(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
static inline __mmask16 kuLe(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
static inline __mmask16 kuLt(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
static inline __mmask16 kuOrdered(__m512 a) { return _mm512_cmp_ps_mask(a, a, _CMP_ORD_Q); }
static inline __mmask16 kuAnd(__mmask16 m, __mmask16 n) { return __mmask16(m & n); }
static inline __mmask16 kuOr(__mmask16 m, __mmask16 n) { return __mmask16(m | n); }
static inline __mmask16 kuAndNot(__mmask16 m, __mmask16 n) { return __mmask16(~m & n); }
static inline __m512 kuSelect(__mmask16 m, __m512 a, __m512 b) {
  return _mm512_mask_blend_ps(m, b, a);
}
static inline __m128 kuChunk(__m512 v, int j) {
  switch (j) {
    case 0: return _mm512_castps512_ps128(v);
    case 1: return _mm512_extractf32x4_ps(v, 1);
    case 2: return _mm512_extractf32x4_ps(v, 2);
    default: return _mm512_extractf32x4_ps(v, 3);
  }
}
static inline void kuSetChunk(__m512* v, int j, __m128 c) {
  switch (j) {
    case 0: *v = _mm512_insertf32x4(*v, c, 0); break;
    case 1: *v = _mm512_insertf32x4(*v, c, 1); break;
    case 2: *v = _mm512_insertf32x4(*v, c, 2); break;
    default: *v = _mm512_insertf32x4(*v, c, 3); break;
  }
}
#endif

// In-lane shuffles: the same immediates act on every 128-bit lane of every width.
#define KU_SHUF(a, b, i0, i1, i2, i3) kuShuffle<_MM_SHUFFLE(i3, i2, i1, i0)>(a, b)
template <int imm>
static inline __m128 kuShuffle(__m128 a, __m128 b) {
  return _mm_shuffle_ps(a, b, imm);
}
static inline __m128 kuUnpackLo(__m128 a, __m128 b) { return _mm_unpacklo_ps(a, b); }
static inline __m128 kuUnpackHi(__m128 a, __m128 b) { return _mm_unpackhi_ps(a, b); }
#if defined(__AVX__)
template <int imm>
static inline __m256 kuShuffle(__m256 a, __m256 b) {
  return _mm256_shuffle_ps(a, b, imm);
}
static inline __m256 kuUnpackLo(__m256 a, __m256 b) { return _mm256_unpacklo_ps(a, b); }
static inline __m256 kuUnpackHi(__m256 a, __m256 b) { return _mm256_unpackhi_ps(a, b); }
#endif
#if defined(__AVX512F__)
template <int imm>
static inline __m512 kuShuffle(__m512 a, __m512 b) {
  return _mm512_shuffle_ps(a, b, imm);
}
static inline __m512 kuUnpackLo(__m512 a, __m512 b) { return _mm512_unpacklo_ps(a, b); }
static inline __m512 kuUnpackHi(__m512 a, __m512 b) { return _mm512_unpackhi_ps(a, b); }
#endif

// The block vector of the build: W lanes.
#if defined(__AVX512F__)
using KuBlock = __m512;
#elif defined(__AVX__)
using KuBlock = __m256;
#else
using KuBlock = __m128;
#endif

// Reads triangle t's corner indices. False when one lies outside 0 .. limit - 1: such a
// triangle would read and write outside the arrays, so the kernels skip it.
[[nodiscard]] static inline bool kuReadTriangle(const int32_t* indices, int64_t t, uint32_t limit,
                                                int32_t* corner) {
  const int32_t* tri = indices + 3 * t;
  for (int c = 0; c < 3; ++c) corner[c] = tri[c];
  return uint32_t(corner[0]) < limit && uint32_t(corner[1]) < limit && uint32_t(corner[2]) < limit;
}

template <class V>
constexpr int kuWidth = int(sizeof(V) / sizeof(float));

template <class V>
static inline V kuSplat(float f) {
  V v;
  kuSet1(&v, f);
  return v;
}

template <class V>
static inline V kuLoadAt(const float* p) {
  return kuLoad(p, static_cast<V*>(nullptr));
}

// Register k of a group of `stride` registers, lane j taken from the 16-byte chunk
// stride * j + k starting at p (unaligned).
template <class V>
static inline V kuLoadChunks(const float* p, int stride, int k) {
  V v = kuSplat<V>(0.0f);
  for (int j = 0; j < kuWidth<V> / 4; ++j)
    kuSetChunk(&v, j, _mm_loadu_ps(p + 4 * (stride * j + k)));
  return v;
}

// kStream: past the caches (p must be 16-byte aligned), so that large results are not first
// read from memory line by line.
template <bool kStream = false, class V>
static inline void kuStoreChunks(float* p, int stride, int k, V v) {
  for (int j = 0; j < kuWidth<V> / 4; ++j) {
    if (kStream)
      _mm_stream_ps(p + 4 * (stride * j + k), kuChunk(v, j));
    else
      _mm_storeu_ps(p + 4 * (stride * j + k), kuChunk(v, j));
  }
}

// The 3W floats at p as three registers whose 128-bit lane j holds chunks 3j, 3j + 1, 3j + 2.
template <class V>
static inline void kuLoadGroup3(const float* p, V* a, V* b, V* c) {
  *a = kuLoadChunks<V>(p, 3, 0);
  *b = kuLoadChunks<V>(p, 3, 1);
  *c = kuLoadChunks<V>(p, 3, 2);
}

// And back. kStream: past the caches; p must then be aligned to kuStreamAlignment.
template <bool kStream, class V>
static inline void kuStoreGroup3(float* p, V a, V b, V c) {
  kuStoreChunks<kStream>(p, 3, 0, a);
  kuStoreChunks<kStream>(p, 3, 1, b);
  kuStoreChunks<kStream>(p, 3, 2, c);
}

#if defined(__AVX__) && !defined(__AVX512F__)
static constexpr uintptr_t kuStreamAlignment = 32;
// AVX: three whole loads or stores and three lane permutes instead of six halves.
template <>
inline void kuLoadGroup3<__m256>(const float* p, __m256* a, __m256* b, __m256* c) {
  const __m256 r0 = _mm256_loadu_ps(p), r1 = _mm256_loadu_ps(p + 8), r2 = _mm256_loadu_ps(p + 16);
  *a = _mm256_permute2f128_ps(r0, r1, 0x30);
  *b = _mm256_permute2f128_ps(r0, r2, 0x21);
  *c = _mm256_permute2f128_ps(r1, r2, 0x30);
}
template <>
inline void kuStoreGroup3<false, __m256>(float* p, __m256 a, __m256 b, __m256 c) {
  _mm256_storeu_ps(p, _mm256_permute2f128_ps(a, b, 0x20));
  _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(c, a, 0x30));
  _mm256_storeu_ps(p + 16, _mm256_permute2f128_ps(b, c, 0x31));
}
template <>
inline void kuStoreGroup3<true, __m256>(float* p, __m256 a, __m256 b, __m256 c) {
  _mm256_stream_ps(p, _mm256_permute2f128_ps(a, b, 0x20));
  _mm256_stream_ps(p + 8, _mm256_permute2f128_ps(c, a, 0x30));
  _mm256_stream_ps(p + 16, _mm256_permute2f128_ps(b, c, 0x31));
}
#else
static constexpr uintptr_t kuStreamAlignment = 16;
#endif

// W float3 values from p (3W floats, unaligned) into x, y, z lanes.
template <class V>
static inline void kuLoadFloat3(const float* p, V* x, V* y, V* z) {
  V a, b, c;  // per 128-bit lane: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3
  kuLoadGroup3(p, &a, &b, &c);
  *x = KU_SHUF(a, KU_SHUF(b, c, 2, 2, 1, 1), 0, 3, 0, 2);
  *y = KU_SHUF(KU_SHUF(a, b, 1, 1, 0, 0), KU_SHUF(b, c, 3, 3, 2, 2), 0, 2, 0, 2);
  *z = KU_SHUF(KU_SHUF(a, b, 2, 2, 1, 1), KU_SHUF(c, c, 0, 0, 3, 3), 0, 2, 0, 2);
}

// x, y, z lanes back to W interleaved float3 values at p (3W floats; unaligned stores, or
// streaming ones to p aligned to kuStreamAlignment).
template <bool kStream = false, class V>
static inline void kuStoreFloat3(float* p, V x, V y, V z) {
  const V xy0 = kuUnpackLo(x, y);  // x0 y0 x1 y1
  const V xy1 = kuUnpackHi(x, y);  // x2 y2 x3 y3
  const V a = KU_SHUF(xy0, KU_SHUF(z, xy0, 0, 0, 2, 2), 0, 1, 0, 2);
  const V b = KU_SHUF(KU_SHUF(xy0, z, 3, 3, 1, 1), xy1, 0, 2, 0, 1);
  const V c = KU_SHUF(KU_SHUF(z, xy1, 2, 2, 2, 2), KU_SHUF(xy1, z, 3, 3, 3, 3), 0, 2, 0, 2);
  kuStoreGroup3<kStream>(p, a, b, c);
}

// x, y, z, w lanes to W interleaved float4 values at p (4W floats, unaligned stores).
template <class V>
static inline void kuStoreFloat4(float* p, V x, V y, V z, V w) {
  const V xy0 = kuUnpackLo(x, y), xy1 = kuUnpackHi(x, y);  // x0 y0 x1 y1 | x2 y2 x3 y3
  const V zw0 = kuUnpackLo(z, w), zw1 = kuUnpackHi(z, w);
  kuStoreChunks(p, 4, 0, KU_SHUF(xy0, zw0, 0, 1, 0, 1));
  kuStoreChunks(p, 4, 1, KU_SHUF(xy0, zw0, 2, 3, 2, 3));
  kuStoreChunks(p, 4, 2, KU_SHUF(xy1, zw1, 0, 1, 0, 1));
  kuStoreChunks(p, 4, 3, KU_SHUF(xy1, zw1, 2, 3, 2, 3));
}

// Point k's x, y, z in lanes 0 to 2. Reads 16 bytes where another point follows, so nothing
// past the array is read.
static inline __m128 kuLoadPoint(const ku::float3* points, int32_t k, int32_t count) {
  const float* p = &points[k].x;
  return k + 1 < count ? _mm_loadu_ps(p) : _mm_setr_ps(p[0], p[1], p[2], 0.0f);
}

// Corner c of the triangles in the lanes of V, gathered through their indices into x, y, z
// planes; lanes that are not valid get zeros.
template <class V>
static inline void kuGatherPoints(const ku::float3* points, int32_t count,
                                  const int32_t (*index)[3], const bool* valid, int c, V* xyz) {
  for (int k = 0; k < 3; ++k) xyz[k] = kuSplat<V>(0.0f);
  for (int g = 0; g < kuWidth<V> / 4; ++g) {
    __m128 r[4];
    for (int l = 0; l < 4; ++l)
      r[l] = valid[4 * g + l] ? kuLoadPoint(points, index[4 * g + l][c], count) : _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    for (int k = 0; k < 3; ++k) kuSetChunk(&xyz[k], g, r[k]);
  }
}

// The same for texture coordinates: u and v planes.
template <class V>
static inline void kuGatherUvs(const ku::float2* uvs, const int32_t (*index)[3], const bool* valid,
                               int c, V* uv) {
  uv[0] = uv[1] = kuSplat<V>(0.0f);
  for (int g = 0; g < kuWidth<V> / 4; ++g) {
    __m128 pair[2] = {_mm_setzero_ps(), _mm_setzero_ps()};  // u0 v0 u1 v1 | u2 v2 u3 v3
    for (int l = 0; l < 4; ++l) {
      if (!valid[4 * g + l]) continue;
      const __m64* at = reinterpret_cast<const __m64*>(&uvs[index[4 * g + l][c]]);
      pair[l / 2] = l % 2 == 0 ? _mm_loadl_pi(pair[l / 2], at) : _mm_loadh_pi(pair[l / 2], at);
    }
    kuSetChunk(&uv[0], g, _mm_shuffle_ps(pair[0], pair[1], _MM_SHUFFLE(2, 0, 2, 0)));
    kuSetChunk(&uv[1], g, _mm_shuffle_ps(pair[0], pair[1], _MM_SHUFFLE(3, 1, 3, 1)));
  }
}

// ---- the arithmetic building blocks, rounded or fused by build ----

#if defined(KU_GEOMETRY_FUSED)
static inline __m128 kuFmadd(__m128 a, __m128 b, __m128 c) { return _mm_fmadd_ps(a, b, c); }
static inline __m128 kuFnmadd(__m128 a, __m128 b, __m128 c) { return _mm_fnmadd_ps(a, b, c); }
static inline __m128 kuFmsub(__m128 a, __m128 b, __m128 c) { return _mm_fmsub_ps(a, b, c); }
static inline __m256 kuFmadd(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
static inline __m256 kuFnmadd(__m256 a, __m256 b, __m256 c) { return _mm256_fnmadd_ps(a, b, c); }
static inline __m256 kuFmsub(__m256 a, __m256 b, __m256 c) { return _mm256_fmsub_ps(a, b, c); }
#if defined(__AVX512F__)
static inline __m512 kuFmadd(__m512 a, __m512 b, __m512 c) { return _mm512_fmadd_ps(a, b, c); }
static inline __m512 kuFnmadd(__m512 a, __m512 b, __m512 c) { return _mm512_fnmadd_ps(a, b, c); }
static inline __m512 kuFmsub(__m512 a, __m512 b, __m512 c) { return _mm512_fmsub_ps(a, b, c); }
#endif
#endif

// a * b + c
template <class V>
static inline V kuMulAdd(V a, V b, V c) {
#if defined(KU_GEOMETRY_FUSED)
  return kuFmadd(a, b, c);
#else
  return kuAdd(kuMul(a, b), c);
#endif
}

// x - y * z (removal of a projection)
template <class V>
static inline V kuRemove(V x, V y, V z) {
#if defined(KU_GEOMETRY_FUSED)
  return kuFnmadd(y, z, x);
#else
  return kuSub(x, kuMul(y, z));
#endif
}

// f * g - h * k; fused, h * k is rounded and f * g enters unrounded.
template <class V>
static inline V kuDiffOfProducts(V f, V g, V h, V k) {
#if defined(KU_GEOMETRY_FUSED)
  return kuFmsub(f, g, kuMul(h, k));
#else
  return kuSub(kuMul(f, g), kuMul(h, k));
#endif
}

// a . b: (ax*bx + ay*by) + az*bz rounded step by step; fused, ay*by is rounded and the x and
// z products are added to it in that order.
template <class V>
static inline V kuDot(V ax, V ay, V az, V bx, V by, V bz) {
#if defined(KU_GEOMETRY_FUSED)
  return kuFmadd(az, bz, kuFmadd(ax, bx, kuMul(ay, by)));
#else
  return kuAdd(kuAdd(kuMul(ax, bx), kuMul(ay, by)), kuMul(az, bz));
#endif
}

// Refined reciprocal r * (2 - d * r) of the width's estimate r.
template <class V>
static inline V kuRcp(V d) {
  const V r = kuRcpEstimate(d);
#if defined(KU_GEOMETRY_FUSED)
  return kuMul(r, kuFnmadd(d, r, kuSplat<V>(2.0f)));
#else
  return kuMul(r, kuSub(kuSplat<V>(2.0f), kuMul(d, r)));
#endif
}

// Refined reciprocal square root ((3 - (s * q) * q) * q) * 0.5 of the width's estimate q.
template <class V>
static inline V kuRsq(V s) {
  const V q = kuRsqrtEstimate(s);
  const V sq = kuMul(s, q);
#if defined(KU_GEOMETRY_FUSED)
  const V t = kuFnmadd(sq, q, kuSplat<V>(3.0f));
#else
  const V t = kuSub(kuSplat<V>(3.0f), kuMul(sq, q));
#endif
  return kuMul(kuMul(t, q), kuSplat<V>(0.5f));
}

}  // namespace
