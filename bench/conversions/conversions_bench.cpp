// Throughput of the sixteen conversion kernels (through their dispatch entries) in GB/s of
// source plus destination bytes, beside memcpy moving the same bytes; and of the half
// conversions beside a scalar loop and F16C. Ends with a table of the ratios.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "ku/simd/kernels.h"

namespace {

// Element counts, not bytes. For floatToHalf, 65536 elements move 65536 × 6 = 393216 bytes per
// iteration.
constexpr int64_t kL2 = 64 * 1024;  // elements: source and destination fit in L2
// Elements far beyond the last-level cache; a smoke run takes little more than kL2.
const int64_t kDram = zelkbench::smokeOr<int64_t>(16 * 1024 * 1024, 2 * kL2);
const double kMinTime = zelkbench::smokeOr(0.2, 1e-9);  // seconds per benchmark

// One table row: byte widths of one source and one destination element, whether it encodes from
// float, and a type-erased call into the kernel.
struct Kernel {
  const char* name;
  int srcBytes, dstBytes;
  bool encoder;
  void (*run)(void* dst, const void* src, int32_t n);
};

// The source width comes from S and the destination width from D, even though D is named first,
// matching the kernels' (dst, src, n) order.
#define KERNEL(fn, D, S, enc)                                                            \
  {                                                                                      \
#fn, int(sizeof(S)), int(sizeof(D)), enc,                                            \
        [](void* d, const void* s,                                                       \
           int32_t n) { ku::simd::fn(static_cast<D*>(d), static_cast<const S*>(s), n); } \
  }

const Kernel kKernels[] = {
    KERNEL(floatToHalf, uint16_t, float, true),
    KERNEL(halfToFloat, float, uint16_t, false),
    KERNEL(floatToSnorm8, int8_t, float, true),
    KERNEL(snorm8ToFloat, float, int8_t, false),
    KERNEL(floatToUnorm8, uint8_t, float, true),
    KERNEL(unorm8ToFloat, float, uint8_t, false),
    KERNEL(floatToUnorm8Biased, uint8_t, float, true),
    KERNEL(unorm8BiasedToFloat, float, uint8_t, false),
    KERNEL(floatToSnorm16, int16_t, float, true),
    KERNEL(snorm16ToFloat, float, int16_t, false),
    KERNEL(floatToUnorm16, uint16_t, float, true),
    KERNEL(unorm16ToFloat, float, uint16_t, false),
    KERNEL(floatToSnorm32, int32_t, float, true),
    KERNEL(snorm32ToFloat, float, int32_t, false),
    {"floatToSnorm24", 4, 3, true,
     [](void* d, const void* s, int32_t n) {
       // The 24-bit forms have no three-byte type, so they take byte buffers and list their widths
       // (4 and 3) by hand.
       ku::simd::floatToSnorm24(static_cast<uint8_t*>(d), static_cast<const float*>(s), n);
     }},
    {"snorm24ToFloat", 3, 4, false,
     [](void* d, const void* s, int32_t n) {
       ku::simd::snorm24ToFloat(static_cast<float*>(d), static_cast<const uint8_t*>(s), n);
     }},
};

// Source bytes: floats in -1.2..1.2 for encoders, random codes for decoders.
std::vector<uint8_t> makeSource(const Kernel& k, int64_t n) {
  std::vector<uint8_t> src(size_t(n) * k.srcBytes);
  // A fixed seed gives every benchmark of a kernel, scalar peers included, the same bytes on every
  // run.
  std::mt19937 rng(7);
  if (k.encoder) {
    std::uniform_real_distribution<float> d(-1.2f, 1.2f);
    for (int64_t i = 0; i < n; ++i) {
      const float x = d(rng);
      // Encoders all read floats, so each element takes four bytes at i × 4, matching their
      // srcBytes.
      std::memcpy(&src[size_t(i) * 4], &x, 4);
    }
  } else {
    for (auto& b : src) b = uint8_t(rng());
    // Only halfToFloat gets the mask, applied to every second byte from index 1. The other
    // two-byte decoders keep fully random codes.
    if (k.srcBytes == 2 && std::strcmp(k.name, "halfToFloat") == 0)  // finite halves
      for (size_t i = 1; i < src.size(); i += 2) src[i] &= 0xbb;
  }
  return src;
}

void setBytes(benchmark::State& state, int64_t bytesPerIteration) {
  state.SetBytesProcessed(state.iterations() * bytesPerIteration);
}

void runKernel(benchmark::State& state, const Kernel& k) {
  const int64_t n = state.range(0);
  const std::vector<uint8_t> src = makeSource(k, n);
  // A zero-filled vector, so the destination pages are faulted in before timing.
  std::vector<uint8_t> dst(size_t(n) * k.dstBytes);
  for (auto _ : state) {
    k.run(dst.data(), src.data(), int32_t(n));
    benchmark::ClobberMemory();
  }
  // Both the read and the written bytes count: snorm24ToFloat at 4096 elements counts 4096 × (3 +
  // 4) = 28672 bytes.
  setBytes(state, n * (k.srcBytes + k.dstBytes));
}

// Bandwidth peer: memcpy of `bytes`, counted as bytes read plus bytes written; with half the
// kernel's source plus destination bytes it moves as many bytes as the kernel.
void BM_memcpy(benchmark::State& state) {
  // Registered with an argument of half the kernel's source plus destination bytes. For
  // floatToHalf at 16M elements that is 50331648, which counts as 100663296, the kernel's figure.
  const size_t bytes = size_t(state.range(0));
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  setBytes(state, int64_t(2 * bytes));
}

// Scalar peer: the usual bit-twiddling conversion, one element at a time.
uint16_t scalarHalf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  // The sign is split off first, so every branch tests the magnitude alone and puts the sign back
  // on its result.
  const uint32_t sign = (b >> 16) & 0x8000, a = b & 0x7fffffff;
  // Checks run from the largest magnitude down, so each later branch may assume the earlier ones
  // failed.
  if (a > 0x7f800000) return uint16_t(sign | 0x7e00);
  if (a >= 0x477ff000) return uint16_t(sign | 0x7c00);
  if (a < 0x33000000) return uint16_t(sign);
  if (a < 0x38800000) {  // subnormal half
    // Within this branch a >> 23 lies in 102..112, so shift lies in 14..24 and shift - 1 is never
    // negative.
    const uint32_t shift = 126 - (a >> 23), m = (a & 0x7fffff) | 0x800000;
    // Adding half of the dropped range before shifting rounds to nearest, with ties going up.
    return uint16_t(sign | ((m + (1u << (shift - 1))) >> shift));
  }
  // Adding 0x1000, half of the 1 << 13 that the shift drops, rounds the normal case the same way.
  return uint16_t(sign | ((a - 0x38000000 + 0x1000) >> 13));
}

float scalarFloat(uint16_t h) {
  // The 10-bit fraction f widens to the float's 23 bits by a shift of 13 in both the exponent-31
  // and the normal branch.
  const uint32_t sign = uint32_t(h & 0x8000) << 16, e = (h >> 10) & 0x1f, f = h & 0x3ff;
  uint32_t r;
  if (e == 31)
    r = 0x7f800000 | (f << 13);
  else if (e == 0) {
    // A zero-exponent half is computed through a float multiply rather than by moving bits.
    float v = float(f) * 0x1p-24f;
    std::memcpy(&r, &v, 4);
  } else
    r = ((e + 112) << 23) | (f << 13);
  r |= sign;
  float out;
  std::memcpy(&out, &r, 4);
  return out;
}

// The scalar peer of kernel `kKernel`: one call of `convert` per element.
template <typename From, typename To, To (*convert)(From), size_t kKernel>
void BM_scalar(benchmark::State& state) {
  const int64_t n = state.range(0);
  // The source comes from the kernel row at index kKernel, so it matches what that kernel
  // converts.
  const std::vector<uint8_t> bytes = makeSource(kKernels[kKernel], n);
  const From* src = reinterpret_cast<const From*>(bytes.data());
  std::vector<To> dst(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) dst[i] = convert(src[i]);
    benchmark::ClobberMemory();
  }
  // Six bytes per element fits both half peers, a 4-byte float and a 2-byte half, so the figures
  // compare with runKernel's.
  setBytes(state, n * 6);
}

// Hardware peer: what the AVX-512 build uses, here at 256 bits (needs F16C).
__attribute__((target("avx,f16c"))) void f16cEncode(uint16_t* dst, const float* src, int64_t n) {
  // Only whole groups of 8 are converted. Every registered size is a multiple of 8, so no element
  // is left over.
  for (int64_t i = 0; i + 8 <= n; i += 8)
    _mm_storeu_si128((__m128i*)(dst + i),
                     _mm256_cvtps_ph(_mm256_loadu_ps(src + i), _MM_FROUND_TO_NEAREST_INT));
}

void BM_floatToHalfF16C(benchmark::State& state) {
  // The feature check comes before any call into the target-attributed function. A skipped run
  // reports no rate, so the F16C ratio prints as 0.
  if (!__builtin_cpu_supports("f16c")) {
    state.SkipWithError("no F16C");
    return;
  }
  const int64_t n = state.range(0);
  const std::vector<uint8_t> bytes = makeSource(kKernels[0], n);
  std::vector<uint16_t> dst(static_cast<size_t>(n));
  for (auto _ : state) {
    f16cEncode(dst.data(), reinterpret_cast<const float*>(bytes.data()), n);
    benchmark::ClobberMemory();
  }
  setBytes(state, n * 6);
}

// Collects GB/s by name for the ratio table printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> gbps;
  // Each run's bytes_per_second is kept in GB/s, with the mean standing for repeated runs.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (!zelkbench::standsForBenchmark(r)) continue;
      const auto it = r.counters.find("bytes_per_second");
      const std::string name = r.benchmark_name();
      if (it != r.counters.end())
        gbps[name.substr(0, name.find("/min_time"))] = it->second.value / 1e9;
    }
  }
  double get(const std::string& name) const {
    const auto it = gbps.find(name);
    return it == gbps.end() ? 0 : it->second;
  }
};

void printRatios(const RatioReporter& r) {
  // Suffixes such as "/65536" that pick a size out of the reporter's keys.
  const std::string dram = "/" + std::to_string(kDram), l2 = "/" + std::to_string(kL2);
  std::printf(
      "\nDRAM (%lld elements): GB/s of source + destination bytes, beside memcpy moving as many "
      "bytes just before\n%-22s %8s %13s %10s\n",
      static_cast<long long>(kDram), "kernel", "GB/s", "memcpy GB/s", "ratio");
  for (const Kernel& k : kKernels) {
    const double g = r.get(std::string(k.name) + dram);
    // The peer's argument is rebuilt exactly as main registered it, so the lookup finds the run of
    // equal bytes.
    const double copy = r.get("memcpy_as_" + std::string(k.name) + "/" +
                              std::to_string(kDram * (k.srcBytes + k.dstBytes) / 2));
    if (g > 0 && copy > 0) std::printf("%-22s %8.2f %13.2f %9.2fx\n", k.name, g, copy, g / copy);
  }
  // The L2 line comes first, then DRAM. A line prints only when both floatToHalf and its scalar
  // loop ran, and at.c_str() + 1 drops the leading '/'.
  for (const std::string& at : {l2, dram}) {
    const double kernel = r.get("floatToHalf" + at), scalar = r.get("floatToHalfScalar" + at),
                 f16c = r.get("floatToHalfF16C" + at), dec = r.get("halfToFloat" + at),
                 decScalar = r.get("halfToFloatScalar" + at);
    if (kernel > 0 && scalar > 0)
      std::printf(
          "\nhalf at %s elements: floatToHalf %.2f GB/s = %.2fx scalar loop, %.2fx F16C; "
          "halfToFloat %.2f GB/s = %.2fx scalar loop\n",
          at.c_str() + 1, kernel, kernel / scalar, f16c > 0 ? kernel / f16c : 0.0, dec,
          decScalar > 0 ? dec / decScalar : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Registration happens before Initialize so that the command-line filters see every benchmark.
  for (const Kernel& k : kKernels) {
    // The peer runs just before the kernel, so both see the same load on a shared machine.
    benchmark::RegisterBenchmark((std::string("memcpy_as_") + k.name).c_str(), BM_memcpy)
        ->Arg(kDram * (k.srcBytes + k.dstBytes) / 2)
        ->MinTime(kMinTime)
        ->UseRealTime();
    // The lambda keeps a reference to a static table row, which outlives the run.
    benchmark::RegisterBenchmark(k.name, [&k](benchmark::State& s) { runKernel(s, k); })
        ->Arg(4096)
        ->Arg(kL2)
        ->Arg(kDram)
        ->MinTime(kMinTime)
        ->UseRealTime();
  }
  // The scalar and F16C peers are registered after all the kernels, at the same three sizes.
  for (auto* b : {benchmark::RegisterBenchmark("floatToHalfScalar",
                                               BM_scalar<float, uint16_t, scalarHalf, 0>),
                  benchmark::RegisterBenchmark("halfToFloatScalar",
                                               BM_scalar<uint16_t, float, scalarFloat, 1>),
                  benchmark::RegisterBenchmark("floatToHalfF16C", BM_floatToHalfF16C)})
    b->Arg(4096)->Arg(kL2)->Arg(kDram)->MinTime(kMinTime)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  // Unknown flags end the run with status 1 before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratio table prints after the Google Benchmark output, from the rates collected during the
  // run.
  printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
