// Dispatch entries of the ku kernels: each probes the processor once per process (isa.h),
// then runs the AVX-512, AVX or SSE4.1 implementation with its arguments unchanged.
#pragma once

#include <cstdint>

#include "ku/types.h"

namespace ku::simd {
#include "ku/simd/kernel_list.inc"
}  // namespace ku::simd
