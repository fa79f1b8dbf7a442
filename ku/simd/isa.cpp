#include "ku/simd/isa.h"

#include <atomic>
#include <cpuid.h>
#include <cstdlib>

namespace ku::simd {
namespace {

std::atomic<int32_t> g_level{-1};
std::atomic<uint32_t> g_probes{0};

constexpr bool bit(uint32_t reg, int n) { return (reg >> n) & 1u; }

// XGETBV by its encoding: the intrinsic needs the xsave target, which baseline code lacks.
uint64_t readXcr0() {
  uint32_t eax, edx;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
  return (uint64_t(edx) << 32) | eax;
}

}  // namespace

int32_t isaLevelFromRegs(uint32_t maxLeaf, uint32_t ecx1, uint32_t edx1, uint32_t ebx7,
                         uint64_t xcr0) {
  // Below leaf 7 the processor answers with another leaf's bits: treat them as absent.
  if (maxLeaf < 7) ebx7 = 0;
  if (bit(ecx1, 27)) {  // OSXSAVE
    if (bit(ebx7, 5) && bit(ebx7, 16) && (xcr0 & 0xE6) == 0xE6) {
      // The AVX-512 implementations also use FMA and F16C: a hypervisor may hide them.
      const bool fmaF16c = bit(ecx1, 12) && bit(ecx1, 29);
      if (bit(ebx7, 17) && bit(ebx7, 28) && bit(ebx7, 30) && bit(ebx7, 31) && fmaF16c) return 5;
      if (bit(ebx7, 26) && bit(ebx7, 27) && bit(ebx7, 28)) return 4;
    }
    if (bit(ecx1, 28) && (xcr0 & 6) == 6) {
      return (bit(ecx1, 29) && bit(ecx1, 30) && bit(ebx7, 5)) ? 3 : 2;
    }
  }
  if (bit(ecx1, 19)) return 1;
  if (bit(edx1, 26)) return 0;
  return -1;
}

int32_t detectIsaLevel() {
  g_probes.fetch_add(1, std::memory_order_relaxed);
  uint32_t eax = 0, ebx = 0, ecx1 = 0, edx1 = 0, ebx7 = 0, ecx = 0, edx = 0;
  const uint32_t maxLeaf = __get_cpuid_max(0, nullptr);
  if (maxLeaf >= 1) __get_cpuid(1, &eax, &ebx, &ecx1, &edx1);
  if (maxLeaf >= 7) __get_cpuid_count(7, 0, &eax, &ebx7, &ecx, &edx);
  const uint64_t xcr0 = bit(ecx1, 27) ? readXcr0() : 0;  // only with OSXSAVE
  const int32_t level = isaLevelFromRegs(maxLeaf, ecx1, edx1, ebx7, xcr0);
  if (level < 0) std::abort();
  return level;
}

void isaLevel() {
  // Threads racing here each probe; every probe gives the same answer, so the stores agree.
  if (g_level.load(std::memory_order_relaxed) == -1) {
    g_level.store(detectIsaLevel(), std::memory_order_relaxed);
  }
}

namespace detail {

int32_t cachedLevel() { return g_level.load(std::memory_order_relaxed); }

void unsupportedProcessor() { std::abort(); }

void setCachedLevelForTesting(int32_t level) { g_level.store(level, std::memory_order_relaxed); }

uint32_t probeCountForTesting() { return g_probes.load(std::memory_order_relaxed); }

}  // namespace detail
}  // namespace ku::simd
