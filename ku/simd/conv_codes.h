// Code formats of the conversion kernels and the one loop they all share.
//
// A format moves kLanes codes between memory and the 32-bit lanes of a VI: 8- and 16-bit
// codes widened (sign or zero) and narrowed with saturating packs or down-conversions (exact:
// the kernels only ever narrow values that fit), 32-bit codes as they are, and packed 3-byte snorm24 codes in the
// upper three bytes of each lane. Every access stays inside the elements it is given: snorm24
// is never read or written as 4-byte words.
//
// The loop converts whole blocks, then the last n mod kLanes elements in one masked step:
// AVX-512 masks its loads and stores; SSE4.1 and AVX copy the remaining elements into a zeroed
// block on the stack, convert it with the block code and copy back only those elements. Each
// block is read whole before it is written, so encoding in place is safe.
#pragma once

#include "ku/simd/conv_lanes.h"

namespace ku::simd::KU_ISA {
namespace {

#if defined(KU_TARGET_AVX512)
inline __mmask16 laneMask(int32_t count) { return __mmask16((1u << count) - 1u); }
inline __mmask64 byteMask(int32_t count) {
  return count >= 64 ? ~__mmask64(0) : __mmask64((uint64_t(1) << count) - 1u);
}
#else
// The byte shuffle that keeps bytes `keep` of every 32-bit lane, packed low (-1 gives 0).
inline __m128i shuffleBytes(__m128i v, char b0, char b1, char b2, char b3, char b4, char b5,
                            char b6, char b7, char b8, char b9, char b10, char b11, char b12,
                            char b13, char b14, char b15) {
  return _mm_shuffle_epi8(
      v, _mm_setr_epi8(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15));
}
inline __m128i upperThreeBytesOfLanes(__m128i v) {  // 12 packed bytes, 4 zero bytes above
  return shuffleBytes(v, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
}
inline __m128i packedToUpperThreeBytes(__m128i v) {  // inverse of upperThreeBytesOfLanes
  return shuffleBytes(v, -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
}
inline __m128i load4Bytes(const uint8_t* p) {
  int32_t w;
  __builtin_memcpy(&w, p, 4);
  return _mm_cvtsi32_si128(w);
}
inline void store4Bytes(uint8_t* p, __m128i v) {
  const int32_t w = _mm_cvtsi128_si32(v);
  __builtin_memcpy(p, &w, 4);
}
#endif

// 8-bit codes, sign-extended when kSigned.
template <bool kSigned>
struct Code8 {
  static constexpr int32_t kBytes = 1;
#if !defined(KU_TARGET_AVX512)
  // Narrowing by saturating packs: exact, as every value stored fits the code.
  static __m128i pack16(__m128i a, __m128i b) {
    return kSigned ? _mm_packs_epi32(a, b) : _mm_packus_epi32(a, b);
  }
  static __m128i pack8(__m128i a) {
    return kSigned ? _mm_packs_epi16(a, a) : _mm_packus_epi16(a, a);
  }
#endif
  static VI widen(__m128i b) {
#if defined(KU_TARGET_AVX512)
    return kSigned ? _mm512_cvtepi8_epi32(b) : _mm512_cvtepu8_epi32(b);
#elif defined(KU_TARGET_AVX)
    const __m128i hi = _mm_srli_si128(b, 4);
    return kSigned ? joinHalves(_mm_cvtepi8_epi32(b), _mm_cvtepi8_epi32(hi))
                   : joinHalves(_mm_cvtepu8_epi32(b), _mm_cvtepu8_epi32(hi));
#else
    return kSigned ? _mm_cvtepi8_epi32(b) : _mm_cvtepu8_epi32(b);
#endif
  }
  static VI load(const uint8_t* p) {
#if defined(KU_TARGET_AVX512)
    return widen(_mm_loadu_si128((const __m128i*)p));
#elif defined(KU_TARGET_AVX)
    return widen(_mm_loadl_epi64((const __m128i*)p));
#else
    return widen(load4Bytes(p));
#endif
  }
  static void store(uint8_t* p, VI v) {
#if defined(KU_TARGET_AVX512)
    _mm_storeu_si128((__m128i*)p, _mm512_cvtepi32_epi8(v));
#elif defined(KU_TARGET_AVX)
    _mm_storel_epi64((__m128i*)p, pack8(pack16(loHalf(v), hiHalf(v))));
#else
    store4Bytes(p, pack8(pack16(v, v)));
#endif
  }
#if defined(KU_TARGET_AVX512)
  static VI loadPart(const uint8_t* p, int32_t count) {
    return widen(_mm_maskz_loadu_epi8(laneMask(count), p));
  }
  static void storePart(uint8_t* p, VI v, int32_t count) {
    _mm_mask_storeu_epi8(p, laneMask(count), _mm512_cvtepi32_epi8(v));
  }
#endif
};

// 16-bit codes in the processor's byte order, sign-extended when kSigned.
template <bool kSigned>
struct Code16 {
  static constexpr int32_t kBytes = 2;
#if defined(KU_TARGET_AVX512)
  static VI widen(__m256i w) {
    return kSigned ? _mm512_cvtepi16_epi32(w) : _mm512_cvtepu16_epi32(w);
  }
#else
  static __m128i widen4(__m128i w) {
    return kSigned ? _mm_cvtepi16_epi32(w) : _mm_cvtepu16_epi32(w);
  }
  // Narrowing by a saturating pack: exact, as every value stored fits the code.
  static __m128i pack(__m128i a, __m128i b) {
    return kSigned ? _mm_packs_epi32(a, b) : _mm_packus_epi32(a, b);
  }
#endif
  static VI load(const uint8_t* p) {
#if defined(KU_TARGET_AVX512)
    return widen(_mm256_loadu_si256((const __m256i*)p));
#elif defined(KU_TARGET_AVX)
    const __m128i w = _mm_loadu_si128((const __m128i*)p);
    return joinHalves(widen4(w), widen4(_mm_srli_si128(w, 8)));
#else
    return widen4(_mm_loadl_epi64((const __m128i*)p));
#endif
  }
  static void store(uint8_t* p, VI v) {
#if defined(KU_TARGET_AVX512)
    _mm256_storeu_si256((__m256i*)p, _mm512_cvtepi32_epi16(v));
#elif defined(KU_TARGET_AVX)
    _mm_storeu_si128((__m128i*)p, pack(loHalf(v), hiHalf(v)));
#else
    _mm_storel_epi64((__m128i*)p, pack(v, v));
#endif
  }
#if defined(KU_TARGET_AVX512)
  static VI loadPart(const uint8_t* p, int32_t count) {
    return widen(_mm256_maskz_loadu_epi16(laneMask(count), p));
  }
  static void storePart(uint8_t* p, VI v, int32_t count) {
    _mm256_mask_storeu_epi16(p, laneMask(count), _mm512_cvtepi32_epi16(v));
  }
#endif
};

// 32-bit codes.
struct Code32 {
  static constexpr int32_t kBytes = 4;
  static VI load(const uint8_t* p) {
#if defined(KU_TARGET_AVX512)
    return _mm512_loadu_si512(p);
#elif defined(KU_TARGET_AVX)
    return _mm256_loadu_si256((const __m256i*)p);
#else
    return _mm_loadu_si128((const __m128i*)p);
#endif
  }
  static void store(uint8_t* p, VI v) {
#if defined(KU_TARGET_AVX512)
    _mm512_storeu_si512(p, v);
#elif defined(KU_TARGET_AVX)
    _mm256_storeu_si256((__m256i*)p, v);
#else
    _mm_storeu_si128((__m128i*)p, v);
#endif
  }
#if defined(KU_TARGET_AVX512)
  static VI loadPart(const uint8_t* p, int32_t count) {
    return _mm512_maskz_loadu_epi32(laneMask(count), p);
  }
  static void storePart(uint8_t* p, VI v, int32_t count) {
    _mm512_mask_storeu_epi32(p, laneMask(count), v);
  }
#endif
};

// Packed 3-byte codes: element i is bytes 3i..3i+2, the upper three bytes of lane i.
struct Code24 {
  static constexpr int32_t kBytes = 3;
#if defined(KU_TARGET_AVX512)
  // Lane j of 128 bits holds elements 4j..4j+3: dwords 3j..3j+2 of the packed bytes.
  static VI unpack(__m512i packed) {
    const __m512i spread = _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0), packed);
    const __m512i toUpper =
        _mm512_broadcast_i32x4(_mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11));
    return _mm512_shuffle_epi8(spread, toUpper);
  }
  static __m512i pack(VI v) {
    const __m512i fromUpper = _mm512_broadcast_i32x4(
        _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1));
    return _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15),
        _mm512_shuffle_epi8(v, fromUpper));
  }
  static VI load(const uint8_t* p) { return unpack(_mm512_maskz_loadu_epi8(byteMask(48), p)); }
  static void store(uint8_t* p, VI v) { _mm512_mask_storeu_epi8(p, byteMask(48), pack(v)); }
  static VI loadPart(const uint8_t* p, int32_t count) {
    return unpack(_mm512_maskz_loadu_epi8(byteMask(3 * count), p));
  }
  static void storePart(uint8_t* p, VI v, int32_t count) {
    _mm512_mask_storeu_epi8(p, byteMask(3 * count), pack(v));
  }
#elif defined(KU_TARGET_AVX)
  static VI load(const uint8_t* p) {
    const __m128i first = _mm_loadu_si128((const __m128i*)p);        // bytes 0..15
    const __m128i last = _mm_loadl_epi64((const __m128i*)(p + 16));  // bytes 16..23
    return joinHalves(packedToUpperThreeBytes(first),
                      packedToUpperThreeBytes(_mm_alignr_epi8(last, first, 12)));
  }
  static void store(uint8_t* p, VI v) {
    const __m128i lo = upperThreeBytesOfLanes(loHalf(v));  // bytes 0..11
    const __m128i hi = upperThreeBytesOfLanes(hiHalf(v));  // bytes 12..23
    _mm_storeu_si128((__m128i*)p, _mm_or_si128(lo, _mm_slli_si128(hi, 12)));
    _mm_storel_epi64((__m128i*)(p + 16), _mm_srli_si128(hi, 4));
  }
#else
  static VI load(const uint8_t* p) {
    const __m128i first = _mm_loadl_epi64((const __m128i*)p);  // bytes 0..7
    int32_t last;
    __builtin_memcpy(&last, p + 8, 4);  // bytes 8..11
    return packedToUpperThreeBytes(_mm_insert_epi32(first, last, 2));
  }
  static void store(uint8_t* p, VI v) {
    const __m128i packed = upperThreeBytesOfLanes(v);
    _mm_storel_epi64((__m128i*)p, packed);
    store4Bytes(p + 8, _mm_srli_si128(packed, 8));
  }
#endif
};

// dst[i] = Code(encode(src[i])) for 0 <= i < n; `encode` maps a float block to a code block.
template <class Code, class Encode>
inline void encodeArray(void* dst, const float* src, int32_t n, Encode encode) {
  if (n <= 0) return;
  uint8_t* out = static_cast<uint8_t*>(dst);
  const int32_t blocked = n & ~int32_t(kLanes - 1);
  int32_t i = 0;
  for (; i < blocked; i += kLanes)
    Code::store(out + int64_t(i) * Code::kBytes, encode(fLoad(src + i)));
  if (i == n) return;
  const int32_t rest = n - i;
#if defined(KU_TARGET_AVX512)
  Code::storePart(out + int64_t(i) * Code::kBytes,
                  encode(_mm512_maskz_loadu_ps(laneMask(rest), src + i)), rest);
#else
  float in[kLanes] = {};
  uint8_t codes[kLanes * Code::kBytes];
  __builtin_memcpy(in, src + i, size_t(rest) * sizeof(float));
  Code::store(codes, encode(fLoad(in)));
  __builtin_memcpy(out + int64_t(i) * Code::kBytes, codes, size_t(rest) * Code::kBytes);
#endif
}

// dst[i] = decode(Code(src element i)) for 0 <= i < n; `decode` maps a code block to floats.
template <class Code, class Decode>
inline void decodeArray(float* dst, const void* src, int32_t n, Decode decode) {
  if (n <= 0) return;
  const uint8_t* in = static_cast<const uint8_t*>(src);
  const int32_t blocked = n & ~int32_t(kLanes - 1);
  int32_t i = 0;
  for (; i < blocked; i += kLanes)
    fStore(dst + i, decode(Code::load(in + int64_t(i) * Code::kBytes)));
  if (i == n) return;
  const int32_t rest = n - i;
#if defined(KU_TARGET_AVX512)
  _mm512_mask_storeu_ps(dst + i, laneMask(rest),
                        decode(Code::loadPart(in + int64_t(i) * Code::kBytes, rest)));
#else
  uint8_t codes[kLanes * Code::kBytes] = {};
  float out[kLanes];
  __builtin_memcpy(codes, in + int64_t(i) * Code::kBytes, size_t(rest) * Code::kBytes);
  fStore(out, decode(Code::load(codes)));
  __builtin_memcpy(dst + i, out, size_t(rest) * sizeof(float));
#endif
}

}  // namespace
}  // namespace ku::simd::KU_ISA
