// Runs a test once per kernel implementation this processor can execute; the others are
// skipped with a message that names them, so a machine without AVX-512 says so.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ku/simd/impl.h"
#include "ku/simd/isa.h"

namespace kutest {

enum class Isa { sse41, avx, avx512 };

inline const char* isaName(Isa isa) {
  switch (isa) {
    case Isa::sse41: return "SSE41";
    case Isa::avx: return "AVX";
    case Isa::avx512: return "AVX512";
  }
  return "?";
}

// Lowest level whose processors can run the implementation.
inline int minLevel(Isa isa) { return isa == Isa::avx512 ? 5 : isa == Isa::avx ? 2 : 1; }

inline bool canRun(Isa isa) {
  ku::simd::isaLevel();
  return ku::simd::detail::cachedLevel() >= minLevel(isa);
}

class IsaTest : public ::testing::TestWithParam<Isa> {
protected:
  void SetUp() override {
    if (!canRun(GetParam())) {
      GTEST_SKIP() << isaName(GetParam()) << " implementation skipped: processor level is "
                   << ku::simd::detail::cachedLevel();
    }
  }
  Isa isa() const { return GetParam(); }
};

struct IsaParamName {
  std::string operator()(const ::testing::TestParamInfo<Isa>& info) const {
    return isaName(info.param);
  }
};

}  // namespace kutest

#define KU_INSTANTIATE_ISA(Suite)                                                               \
  INSTANTIATE_TEST_SUITE_P(                                                                     \
      Isa, Suite, ::testing::Values(kutest::Isa::sse41, kutest::Isa::avx, kutest::Isa::avx512), \
      kutest::IsaParamName())

// Calls implementation `fn` of the given Isa directly.
#define KU_CALL(isa, fn, ...)                                         \
  ((isa) == kutest::Isa::avx512 ? ::ku::simd::avx512::fn(__VA_ARGS__) \
   : (isa) == kutest::Isa::avx  ? ::ku::simd::avx::fn(__VA_ARGS__)    \
                                : ::ku::simd::sse41::fn(__VA_ARGS__))
