// Bounds: the smallest and largest value of an array, per component for float vectors.
//
// Float lanes follow the element index modulo kLanes, whatever the vector type: a block of
// kLanes vectors of K floats is K whole registers, and each register lane accumulates one
// component of one block position. The components are separated only in the fold. NaN and
// signed-zero results depend on the exact order of the selects, so every select below keeps
// its argument order.
#include "ku/simd/target.h"

namespace ku::simd::KU_ISA {
namespace {

// The processor's selects: the second argument on ties and whenever either is NaN.
inline float selMin(float a, float b) {
  return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b)));
}
inline float selMax(float a, float b) {
  return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b)));
}

// The AVX and AVX-512 builds put the new value (and in the fold, lane 1) first in the maximum.
constexpr bool kNewFirstInMax = kLanes > 4;

#if defined(KU_TARGET_AVX512)
using Vec = __m512;
inline Vec load(const float* p) { return _mm512_loadu_ps(p); }
inline void store(float* p, Vec v) { _mm512_storeu_ps(p, v); }
inline Vec vmin(Vec a, Vec b) { return _mm512_min_ps(a, b); }
inline Vec vmax(Vec a, Vec b) { return _mm512_max_ps(a, b); }
#elif defined(KU_TARGET_AVX)
using Vec = __m256;
inline Vec load(const float* p) { return _mm256_loadu_ps(p); }
inline void store(float* p, Vec v) { _mm256_storeu_ps(p, v); }
inline Vec vmin(Vec a, Vec b) { return _mm256_min_ps(a, b); }
inline Vec vmax(Vec a, Vec b) { return _mm256_max_ps(a, b); }
#else
using Vec = __m128;
inline Vec load(const float* p) { return _mm_loadu_ps(p); }
inline void store(float* p, Vec v) { _mm_storeu_ps(p, v); }
inline Vec vmin(Vec a, Vec b) { return _mm_min_ps(a, b); }
inline Vec vmax(Vec a, Vec b) { return _mm_max_ps(a, b); }
#endif

// Elements of K floats each; writes K floats to minOut, then K to maxOut, after every read.
template <int K>
void minMaxFloats(const float* values, int32_t count, float* minOut, float* maxOut) {
  if (count <= 0) return;  // a negative count reads and writes nothing, like zero
  float lo[K], hi[K];
  int32_t i = 0;
  if (count >= kLanes) {
    Vec vlo[K], vhi[K];
    for (int r = 0; r < K; ++r) vlo[r] = vhi[r] = load(values + r * kLanes);
    const int32_t blocks = count / kLanes;
    for (int32_t b = 1; b < blocks; ++b) {
      const float* block = values + int64_t(b) * K * kLanes;
      for (int r = 0; r < K; ++r) {
        const Vec v = load(block + r * kLanes);
        vlo[r] = vmin(vlo[r], v);
        vhi[r] = vmax(vhi[r], v);
      }
    }
    float los[K * kLanes], his[K * kLanes];
    for (int r = 0; r < K; ++r) {
      store(los + r * kLanes, vlo[r]);
      store(his + r * kLanes, vhi[r]);
    }
    for (int c = 0; c < K; ++c) {
      float fl[kLanes], fh[kLanes];
      for (int j = 0; j < kLanes; ++j) {
        fl[j] = los[j * K + c];  // block position j, component c
        fh[j] = his[j * K + c];
      }
      for (int h = kLanes / 2; h >= 2; h /= 2) {
        for (int j = 0; j < h; ++j) {
          fl[j] = selMin(fl[j + h], fl[j]);
          fh[j] = selMax(fh[j + h], fh[j]);
        }
      }
      lo[c] = selMin(fl[0], fl[1]);
      hi[c] = kNewFirstInMax ? selMax(fh[1], fh[0]) : selMax(fh[0], fh[1]);
    }
    i = blocks * kLanes;
  } else {
    for (int c = 0; c < K; ++c) lo[c] = hi[c] = values[c];
  }
  for (; i < count; ++i) {
    for (int c = 0; c < K; ++c) {
      const float e = values[int64_t(i) * K + c];
      lo[c] = selMin(lo[c], e);
      hi[c] = kNewFirstInMax ? selMax(e, hi[c]) : selMax(hi[c], e);
    }
  }
  for (int c = 0; c < K; ++c) minOut[c] = lo[c];
  for (int c = 0; c < K; ++c) maxOut[c] = hi[c];
}

}  // namespace

void minMaxI32(const int32_t* values, int32_t count, int32_t* minOut, int32_t* maxOut) {
  if (count <= 0) return;
  // Integer bounds do not depend on the order, so the start value may be any element.
  int32_t lo = values[0], hi = values[0];
  const int32_t blocked = count & ~int32_t(kLanes - 1);
  int32_t i = 0;
#if defined(KU_TARGET_AVX512)
  if (blocked > 0) {
    __m512i vlo = _mm512_loadu_si512(values), vhi = vlo;
    for (i = 16; i < blocked; i += 16) {
      const __m512i v = _mm512_loadu_si512(values + i);
      vlo = _mm512_min_epi32(vlo, v);
      vhi = _mm512_max_epi32(vhi, v);
    }
    lo = _mm512_reduce_min_epi32(vlo);
    hi = _mm512_reduce_max_epi32(vhi);
  }
#else
  if (blocked > 0) {
    // AVX has no 256-bit integer selects: its blocks of eight are two 128-bit halves.
    __m128i vlo = _mm_loadu_si128((const __m128i*)values), vhi = vlo;
#if defined(KU_TARGET_AVX)
    __m128i vlo2 = _mm_loadu_si128((const __m128i*)(values + 4)), vhi2 = vlo2;
    for (i = 8; i < blocked; i += 8) {
      const __m128i v = _mm_loadu_si128((const __m128i*)(values + i));
      const __m128i v2 = _mm_loadu_si128((const __m128i*)(values + i + 4));
      vlo = _mm_min_epi32(vlo, v);
      vhi = _mm_max_epi32(vhi, v);
      vlo2 = _mm_min_epi32(vlo2, v2);
      vhi2 = _mm_max_epi32(vhi2, v2);
    }
    vlo = _mm_min_epi32(vlo, vlo2);
    vhi = _mm_max_epi32(vhi, vhi2);
#else
    for (i = 4; i < blocked; i += 4) {
      const __m128i v = _mm_loadu_si128((const __m128i*)(values + i));
      vlo = _mm_min_epi32(vlo, v);
      vhi = _mm_max_epi32(vhi, v);
    }
#endif
    vlo = _mm_min_epi32(vlo, _mm_shuffle_epi32(vlo, _MM_SHUFFLE(1, 0, 3, 2)));
    vhi = _mm_max_epi32(vhi, _mm_shuffle_epi32(vhi, _MM_SHUFFLE(1, 0, 3, 2)));
    vlo = _mm_min_epi32(vlo, _mm_shuffle_epi32(vlo, _MM_SHUFFLE(2, 3, 0, 1)));
    vhi = _mm_max_epi32(vhi, _mm_shuffle_epi32(vhi, _MM_SHUFFLE(2, 3, 0, 1)));
    lo = _mm_cvtsi128_si32(vlo);
    hi = _mm_cvtsi128_si32(vhi);
    i = blocked;
  }
#endif
  for (; i < count; ++i) {
    lo = values[i] < lo ? values[i] : lo;
    hi = values[i] > hi ? values[i] : hi;
  }
  *minOut = lo;
  *maxOut = hi;
}

void minMaxF32(const float* values, int32_t count, float* minOut, float* maxOut) {
  minMaxFloats<1>(values, count, minOut, maxOut);
}

void minMaxFloat2(const ku::float2* values, int32_t count, ku::float2* minOut, ku::float2* maxOut) {
  minMaxFloats<2>(reinterpret_cast<const float*>(values), count, reinterpret_cast<float*>(minOut),
                  reinterpret_cast<float*>(maxOut));
}

void minMaxFloat3(const ku::float3* values, int32_t count, ku::float3* minOut, ku::float3* maxOut) {
  minMaxFloats<3>(reinterpret_cast<const float*>(values), count, reinterpret_cast<float*>(minOut),
                  reinterpret_cast<float*>(maxOut));
}

void minMaxFloat4(const ku::float4* values, int32_t count, ku::float4* minOut, ku::float4* maxOut) {
  minMaxFloats<4>(reinterpret_cast<const float*>(values), count, reinterpret_cast<float*>(minOut),
                  reinterpret_cast<float*>(maxOut));
}

}  // namespace ku::simd::KU_ISA
