// Dispatch entries: baseline code, one per kernel.
#include "ku/simd/impl.h"
#include "ku/simd/isa.h"
#include "ku/simd/kernels.h"

namespace ku::simd {

uint64_t sumU32(const uint32_t* words, int32_t count) { KU_DISPATCH(sumU32, words, count); }

// --- near-equality, bounds, negate-x, scale, normalise, interpolation ---


// --- half and normalised-integer conversions ---


// --- matrix transforms, vertex normals and tangents ---


}  // namespace ku::simd
