// Unit length, in place or after blending two arrays: ku::float3 and the x, y, z of
// ku::float4 (w copied from the first source). Blocks of kLanes vectors are read as 16-byte
// units, turned into x, y, z (, w) lane registers by shuffles inside each 128-bit lane,
// computed, turned back and written; every input of a block is read before any output is
// written, so the destination may be a source. The vectors after the last block go one at a
// time with the single-element unit-length step.
#include "ku/simd/target.h"
#include "ku/simd/unit_length.h"

namespace ku::simd::KU_ISA {
namespace {

// Lane l (of four-float lanes) of the register comes from p + l * stride floats.
#if defined(KU_TARGET_AVX512)
using Vec = __m512;
inline Vec splat(float f) { return _mm512_set1_ps(f); }
inline Vec loadUnits(const float* p, int stride) {
  Vec v = _mm512_castps128_ps512(_mm_loadu_ps(p));
  v = _mm512_insertf32x4(v, _mm_loadu_ps(p + stride), 1);
  v = _mm512_insertf32x4(v, _mm_loadu_ps(p + 2 * stride), 2);
  return _mm512_insertf32x4(v, _mm_loadu_ps(p + 3 * stride), 3);
}
inline void storeUnits(float* p, int stride, Vec v) {
  _mm_storeu_ps(p, _mm512_castps512_ps128(v));
  _mm_storeu_ps(p + stride, _mm512_extractf32x4_ps(v, 1));
  _mm_storeu_ps(p + 2 * stride, _mm512_extractf32x4_ps(v, 2));
  _mm_storeu_ps(p + 3 * stride, _mm512_extractf32x4_ps(v, 3));
}
template <int imm>
inline Vec shuf(Vec a, Vec b) {
  return _mm512_shuffle_ps(a, b, imm);
}
inline Vec unpackLo(Vec a, Vec b) { return _mm512_unpacklo_ps(a, b); }
inline Vec unpackHi(Vec a, Vec b) { return _mm512_unpackhi_ps(a, b); }
// Rounded b * t, fused a * u + that.
inline Vec blend(Vec a, Vec b, Vec u, Vec t) { return _mm512_fmadd_ps(a, u, _mm512_mul_ps(b, t)); }
inline void unitLength(Vec* x, Vec* y, Vec* z) { kuUnitLength512(x, y, z); }
#elif defined(KU_TARGET_AVX)
using Vec = __m256;
inline Vec splat(float f) { return _mm256_set1_ps(f); }
inline Vec loadUnits(const float* p, int stride) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + stride), 1);
}
inline void storeUnits(float* p, int stride, Vec v) {
  _mm_storeu_ps(p, _mm256_castps256_ps128(v));
  _mm_storeu_ps(p + stride, _mm256_extractf128_ps(v, 1));
}
template <int imm>
inline Vec shuf(Vec a, Vec b) {
  return _mm256_shuffle_ps(a, b, imm);
}
inline Vec unpackLo(Vec a, Vec b) { return _mm256_unpacklo_ps(a, b); }
inline Vec unpackHi(Vec a, Vec b) { return _mm256_unpackhi_ps(a, b); }
inline Vec blend(Vec a, Vec b, Vec u, Vec t) {
  return _mm256_add_ps(_mm256_mul_ps(a, u), _mm256_mul_ps(b, t));
}
inline void unitLength(Vec* x, Vec* y, Vec* z) { kuUnitLength256(x, y, z); }
#else
using Vec = __m128;
inline Vec splat(float f) { return _mm_set1_ps(f); }
inline Vec loadUnits(const float* p, int) { return _mm_loadu_ps(p); }
inline void storeUnits(float* p, int, Vec v) { _mm_storeu_ps(p, v); }
template <int imm>
inline Vec shuf(Vec a, Vec b) {
  return _mm_shuffle_ps(a, b, imm);
}
inline Vec unpackLo(Vec a, Vec b) { return _mm_unpacklo_ps(a, b); }
inline Vec unpackHi(Vec a, Vec b) { return _mm_unpackhi_ps(a, b); }
inline Vec blend(Vec a, Vec b, Vec u, Vec t) {
  return _mm_add_ps(_mm_mul_ps(a, u), _mm_mul_ps(b, t));
}
inline void unitLength(Vec* x, Vec* y, Vec* z) { kuUnitLength128(x, y, z); }
#endif

// One value with the block's blend arithmetic.
inline float blend1(float a, float b, float u, float t) {
#if defined(KU_TARGET_AVX512)
  return _mm_cvtss_f32(
      _mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(u), _mm_mul_ss(_mm_set_ss(b), _mm_set_ss(t))));
#else
  return _mm_cvtss_f32(_mm_add_ss(_mm_mul_ss(_mm_set_ss(a), _mm_set_ss(u)),
                                  _mm_mul_ss(_mm_set_ss(b), _mm_set_ss(t))));
#endif
}

// A block of kLanes packed float3 (each 128-bit lane: 4 vectors in 3 units) to x, y, z.
inline void loadFloat3(const float* p, Vec* x, Vec* y, Vec* z) {
  const Vec r0 = loadUnits(p, 12), r1 = loadUnits(p + 4, 12), r2 = loadUnits(p + 8, 12);
  const Vec x2y2x3y3 = shuf<_MM_SHUFFLE(2, 1, 3, 2)>(r1, r2);
  const Vec y0z0y1z1 = shuf<_MM_SHUFFLE(1, 0, 2, 1)>(r0, r1);
  *x = shuf<_MM_SHUFFLE(2, 0, 3, 0)>(r0, x2y2x3y3);
  *y = shuf<_MM_SHUFFLE(3, 1, 2, 0)>(y0z0y1z1, x2y2x3y3);
  *z = shuf<_MM_SHUFFLE(3, 0, 3, 1)>(y0z0y1z1, r2);
}

inline void storeFloat3(float* p, Vec x, Vec y, Vec z) {
  const Vec x0x2y0y2 = shuf<_MM_SHUFFLE(2, 0, 2, 0)>(x, y);
  const Vec y1y3z1z3 = shuf<_MM_SHUFFLE(3, 1, 3, 1)>(y, z);
  const Vec z0z2x1x3 = shuf<_MM_SHUFFLE(3, 1, 2, 0)>(z, x);
  storeUnits(p, 12, shuf<_MM_SHUFFLE(2, 0, 2, 0)>(x0x2y0y2, z0z2x1x3));
  storeUnits(p + 4, 12, shuf<_MM_SHUFFLE(3, 1, 2, 0)>(y1y3z1z3, x0x2y0y2));
  storeUnits(p + 8, 12, shuf<_MM_SHUFFLE(3, 1, 3, 1)>(z0z2x1x3, y1y3z1z3));
}

// 4 x 4 transpose inside every 128-bit lane: rows of units to component registers and back.
inline void transpose4(Vec* r0, Vec* r1, Vec* r2, Vec* r3) {
  const Vec t0 = unpackLo(*r0, *r1), t1 = unpackLo(*r2, *r3);
  const Vec t2 = unpackHi(*r0, *r1), t3 = unpackHi(*r2, *r3);
  *r0 = shuf<_MM_SHUFFLE(1, 0, 1, 0)>(t0, t1);
  *r1 = shuf<_MM_SHUFFLE(3, 2, 3, 2)>(t0, t1);
  *r2 = shuf<_MM_SHUFFLE(1, 0, 1, 0)>(t2, t3);
  *r3 = shuf<_MM_SHUFFLE(3, 2, 3, 2)>(t2, t3);
}

inline void loadFloat4(const float* p, Vec* x, Vec* y, Vec* z, Vec* w) {
  *x = loadUnits(p, 16);
  *y = loadUnits(p + 4, 16);
  *z = loadUnits(p + 8, 16);
  *w = loadUnits(p + 12, 16);
  transpose4(x, y, z, w);
}

inline void storeFloat4(float* p, Vec x, Vec y, Vec z, Vec w) {
  transpose4(&x, &y, &z, &w);
  storeUnits(p, 16, x);
  storeUnits(p + 4, 16, y);
  storeUnits(p + 8, 16, z);
  storeUnits(p + 12, 16, w);
}

// K = 3 or 4 floats per vector; without kBlend, b and t are unused and a is the source.
template <int K, bool kBlend>
void unitVectors(float* dst, const float* a, const float* b, int32_t n, float t) {
  if (n <= 0) return;
  const float u = 1.0f - t;  // once per call
  const Vec vu = splat(u), vt = splat(t);
  const int64_t blocked = n & ~int32_t(kLanes - 1);
  int64_t i = 0;
  for (; i < blocked; i += kLanes) {
    Vec x, y, z, w;
    if constexpr (K == 3) {
      loadFloat3(a + i * 3, &x, &y, &z);
    } else {
      loadFloat4(a + i * 4, &x, &y, &z, &w);
    }
    if constexpr (kBlend) {
      Vec bx, by, bz, bw;
      if constexpr (K == 3) {
        loadFloat3(b + i * 3, &bx, &by, &bz);
      } else {
        loadFloat4(b + i * 4, &bx, &by, &bz, &bw);
      }
      x = blend(x, bx, vu, vt);
      y = blend(y, by, vu, vt);
      z = blend(z, bz, vu, vt);
    }
    unitLength(&x, &y, &z);
    if constexpr (K == 3) {
      storeFloat3(dst + i * 3, x, y, z);
    } else {
      storeFloat4(dst + i * 4, x, y, z, w);  // w: the first source's, bit for bit
    }
  }
  for (; i < n; ++i) {
    const float* pa = a + i * K;
    float x = pa[0], y = pa[1], z = pa[2];
    if constexpr (kBlend) {
      const float* pb = b + i * K;
      x = blend1(x, pb[0], u, t);
      y = blend1(y, pb[1], u, t);
      z = blend1(z, pb[2], u, t);
    }
    kuUnitLengthSingle(&x, &y, &z);
    float* pd = dst + i * K;
    if constexpr (K == 4) __builtin_memmove(pd + 3, pa + 3, 4);  // bits of w, a NaN's payload kept
    pd[0] = x;
    pd[1] = y;
    pd[2] = z;
  }
}

}  // namespace

void normalize(ku::float3* v, int32_t n) {
  float* f = reinterpret_cast<float*>(v);
  unitVectors<3, false>(f, f, nullptr, n, 0.0f);
}

void lerpNormalizeFloat3(ku::float3* dst, const ku::float3* a, const ku::float3* b, int32_t n,
                         float t) {
  unitVectors<3, true>(reinterpret_cast<float*>(dst), reinterpret_cast<const float*>(a),
                       reinterpret_cast<const float*>(b), n, t);
}

void lerpNormalizeFloat4(ku::float4* dst, const ku::float4* a, const ku::float4* b, int32_t n,
                         float t) {
  unitVectors<4, true>(reinterpret_cast<float*>(dst), reinterpret_cast<const float*>(a),
                       reinterpret_cast<const float*>(b), n, t);
}

}  // namespace ku::simd::KU_ISA
