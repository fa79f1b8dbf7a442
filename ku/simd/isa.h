// Instruction-set levels and the once-per-process probe behind every kernel's dispatch entry.
//
// Levels: 5 AVX-512 (F, DQ, CD, BW, VL), 4 AVX-512 F/PF/ER/CD, 3 AVX2 + F16C + RDRAND,
// 2 AVX, 1 SSE4.1, 0 SSE2 only. Level 5 runs the AVX-512 implementations, levels 2 to 4 the AVX
// ones, level 1 the SSE4.1 ones; at level 0 the first kernel call aborts the process.
//
// This header and isa.cpp are baseline code: they must run on any x86-64 processor.
#pragma once

#include <cstdint>

namespace ku::simd {

// Runs the probe and returns the level, 0 to 5. Aborts on a processor without SSE2.
int32_t detectIsaLevel();

// Makes sure the cached level is set: probes once if it still holds -1.
void isaLevel();

// The probe as a pure function of the identification registers: leaf 0 EAX (highest basic
// leaf), leaf 1 ECX and EDX, leaf 7 sub-leaf 0 EBX, and XCR0. Returns 0 to 5, or -1 when the
// processor lacks SSE2. Leaf 7 counts only when the highest leaf reaches it, and level 5 also
// needs FMA and F16C, which its implementations use.
int32_t isaLevelFromRegs(uint32_t maxLeaf, uint32_t ecx1, uint32_t edx1, uint32_t ebx7,
                         uint64_t xcr0);

namespace detail {

// The cached level: -1 until the first kernel call, then the probed level.
int32_t cachedLevel();

// Level 0 or no level at all: the process ends without a message.
[[noreturn]] void unsupportedProcessor();

// Test hooks: force the cached level (death tests run it in a forked child) and count probes.
void setCachedLevelForTesting(int32_t level);
uint32_t probeCountForTesting();

}  // namespace detail
}  // namespace ku::simd

// The body of every dispatch entry: the cached level picks one implementation, arguments are
// passed on unchanged and a result is returned unchanged. No function-pointer table.
#define KU_DISPATCH(fn, ...)                                      \
  do {                                                            \
    ::ku::simd::isaLevel();                                       \
    const int32_t kuLevel = ::ku::simd::detail::cachedLevel();    \
    if (kuLevel >= 5) return ::ku::simd::avx512::fn(__VA_ARGS__); \
    if (kuLevel >= 2) return ::ku::simd::avx::fn(__VA_ARGS__);    \
    if (kuLevel >= 1) return ::ku::simd::sse41::fn(__VA_ARGS__);  \
    ::ku::simd::detail::unsupportedProcessor();                   \
  } while (0)
