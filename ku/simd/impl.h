// The three implementations of every kernel, for the dispatch entries and for tests that run
// each implementation directly. Production code calls the dispatch entries (kernels.h).
#pragma once

#include <cstdint>

#include "ku/types.h"

namespace ku::simd::sse41 {
#include "ku/simd/kernel_list.inc"
}  // namespace ku::simd::sse41

namespace ku::simd::avx {
#include "ku/simd/kernel_list.inc"
}  // namespace ku::simd::avx

namespace ku::simd::avx512 {
#include "ku/simd/kernel_list.inc"
}  // namespace ku::simd::avx512
