// Included first by every kernel source. Each kernel source is compiled three times, once per
// instruction set, with KU_ISA naming the namespace (sse41, avx, avx512).
//
// Rules for kernel sources, because the three builds are linked into one library:
// - no standard-library templates or other non-static inline functions (the linker would keep
//   one arbitrary copy, possibly the AVX-512 one, for baseline callers);
// - no namespace-scope objects initialised with intrinsics (they would run at load on any CPU);
// - helpers are static or in an anonymous namespace; fused steps are written as FMA intrinsics.
#pragma once

#if !defined(KU_ISA)
#error "kernel sources are compiled once per instruction set with KU_ISA defined"
#endif

#include <immintrin.h>

#include <cstdint>

#include "ku/simd/impl.h"

// kLanes: 32-bit lanes per block (W): 16, 8 or 4.
#if defined(__AVX512F__)
#define KU_TARGET_AVX512 1
static constexpr int32_t kLanes = 16;
#elif defined(__AVX__)
#define KU_TARGET_AVX 1
static constexpr int32_t kLanes = 8;
#elif defined(__SSE4_1__)
#define KU_TARGET_SSE41 1
static constexpr int32_t kLanes = 4;
#else
#error "unknown kernel target"
#endif
