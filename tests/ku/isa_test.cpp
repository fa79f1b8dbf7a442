/*
 * Checks the processor-level probe three ways. isaLevelFromRegs gets hand-built CPUID and XCR0
 * register values with known answers. detectIsaLevel is compared with the compiler's own feature
 * tests on this machine. The cached level must be probed once per process, and a kernel call must
 * abort when that level is 0.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "isa_param.h"
#include "ku/simd/isa.h"
#include "ku/simd/kernels.h"

namespace {

using ku::simd::isaLevelFromRegs;

constexpr uint32_t B(int n) { return 1u << n; }

// Leaf 1 ECX / EDX.
constexpr uint32_t kSse41 = B(19), kFma = B(12), kOsxsave = B(27), kAvx = B(28), kF16c = B(29),
                   kRdrand = B(30);
// SSE2 is reported in leaf 1 EDX rather than ECX, so it travels in the separate edx1 argument.
constexpr uint32_t kSse2 = B(26);
// Leaf 7 EBX.
constexpr uint32_t kAvx2 = B(5), kF = B(16), kDq = B(17), kPf = B(26), kEr = B(27), kCd = B(28),
                   kBw = B(30), kVl = B(31);
// These are the values passed as xcr0: the cases use kZmmState where AVX-512 may count and
// kYmmState where only AVX state is enabled.
constexpr uint64_t kZmmState = 0xE7, kYmmState = 0x7;

constexpr uint32_t kAvxEcx = kSse41 | kOsxsave | kAvx;
// With AVX2, these extra leaf 1 features are what separate level 3 from level 2 in the cases
// below.
constexpr uint32_t kModernEcx = kAvxEcx | kFma | kF16c | kRdrand;
constexpr uint32_t kSkx = kAvx2 | kF | kDq | kCd | kBw | kVl;

// One row holds the five register values in isaLevelFromRegs argument order and the expected
// level; what names the row in failure messages.
struct ProbeCase {
  const char* what;
  uint32_t maxLeaf, ecx1, edx1, ebx7;
  uint64_t xcr0;
  int32_t level;
};

TEST(IsaProbe, LevelsFromRegisters) {
  const ProbeCase cases[] = {
      {"AVX-512 F DQ CD BW VL with OS ZMM state", 13, kModernEcx, kSse2, kSkx, kZmmState, 5},
      {"no VL, no PF/ER: graded by the AVX tests", 13, kModernEcx, kSse2, kSkx & ~kVl, kZmmState,
       3},
      {"F PF ER CD (with AVX2)", 13, kModernEcx, kSse2, kAvx2 | kF | kPf | kEr | kCd, kZmmState, 4},
      {"level 4 does not need the AVX bit", 13, kSse41 | kOsxsave, kSse2,
       kAvx2 | kF | kPf | kEr | kCd, kZmmState, 4},
      {"AVX-512 without OS opmask/ZMM state", 13, kModernEcx, kSse2, kSkx, kYmmState, 3},
      {"AVX-512 without OS state, no AVX2 extras", 13, kAvxEcx, kSse2, kSkx, kYmmState, 2},
      {"AVX-512 needs AVX2", 13, kModernEcx, kSse2, kSkx & ~kAvx2, kZmmState, 2},
      {"OSXSAVE clear: AVX and AVX-512 bits ignored", 13, kModernEcx & ~kOsxsave, kSse2, kSkx,
       kZmmState, 1},
      {"OSXSAVE clear without SSE4.1", 13, (kModernEcx & ~kOsxsave) & ~kSse41, kSse2, kSkx,
       kZmmState, 0},
      {"AVX2 + F16C + RDRAND", 13, kModernEcx, kSse2, kAvx2, kYmmState, 3},
      {"AVX without AVX2", 13, kModernEcx, kSse2, 0, kYmmState, 2},
      {"AVX without F16C", 13, kModernEcx & ~kF16c, kSse2, kAvx2, kYmmState, 2},
      {"AVX without RDRAND", 13, kModernEcx & ~kRdrand, kSse2, kAvx2, kYmmState, 2},
      {"AVX without OS YMM state", 13, kModernEcx, kSse2, kAvx2, 0x3, 1},
      {"SSE4.1 only", 1, kSse41, kSse2, 0, 0, 1},
      {"SSE2 only", 1, 0, kSse2, 0, 0, 0},
      {"no SSE2", 1, 0, 0, 0, 0, -1},
      // Hardening: stale leaf-7 bits below the highest leaf, and AVX-512 without FMA or F16C.
      {"highest leaf below 7: leaf-7 bits are not trusted", 6, kModernEcx, kSse2, kSkx, kZmmState,
       2},
      {"AVX-512 without FMA is not level 5", 13, kModernEcx & ~kFma, kSse2, kSkx, kZmmState, 3},
      {"AVX-512 without F16C is not level 5", 13, kModernEcx & ~kF16c, kSse2, kSkx, kZmmState, 2},
  };
  for (const ProbeCase& c : cases) {
    EXPECT_EQ(isaLevelFromRegs(c.maxLeaf, c.ecx1, c.edx1, c.ebx7, c.xcr0), c.level) << c.what;
  }
}

TEST(IsaProbe, ThisProcessorAgreesWithTheCompilersView) {
  const int32_t level = ku::simd::detectIsaLevel();
  // Initialises the feature data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vl");
  // Only levels 1, 2 and 5 are compared, the thresholds that minLevel in isa_param.h uses for the
  // three implementations; levels 3 and 4 are not.
  EXPECT_EQ(level >= 5, avx512);
  EXPECT_EQ(level >= 2, bool(__builtin_cpu_supports("avx")));
  EXPECT_EQ(level >= 1, bool(__builtin_cpu_supports("sse4.1")));
  std::printf("processor level %d; implementations run: SSE4.1 %s, AVX %s, AVX-512 %s\n", level,
              level >= 1 ? "yes" : "skipped", level >= 2 ? "yes" : "skipped",
              level >= 5 ? "yes" : "skipped");
}

// fresh is true only when no earlier test in this process has probed, since the cache reads -1
// until then. The two kernel calls should therefore add one probe in that case and none otherwise.
TEST(IsaProbe, ProbesOncePerProcess) {
  const bool fresh = ku::simd::detail::cachedLevel() == -1;
  const uint32_t before = ku::simd::detail::probeCountForTesting();
  const uint32_t word = 7;
  EXPECT_EQ(ku::simd::sumU32(&word, 1), 7u);
  EXPECT_EQ(ku::simd::sumU32(&word, 1), 7u);
  EXPECT_EQ(ku::simd::detail::probeCountForTesting(), before + (fresh ? 1 : 0));
  EXPECT_GE(ku::simd::detail::cachedLevel(), 1);
}

TEST(IsaProbeDeathTest, LevelZeroAbortsAtTheFirstKernelCall) {
  // The threadsafe style runs the statement in a re-executed child, so forcing the cached level to
  // 0 there does not reach later tests; the empty pattern accepts any output.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ku::simd::detail::setCachedLevelForTesting(0);
        const uint32_t word = 1;
        (void)ku::simd::sumU32(&word, 1);
      },
      "");
}

}  // namespace
