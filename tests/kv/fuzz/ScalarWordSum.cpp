// The fuzz targets link clang builds of the libraries, without the per-instruction-set kernel
// builds; of those kernels the scene-sync objects need only the word sum of their checksums,
// given here as a plain loop.
#include <cstdint>

namespace ku::simd {

uint64_t sumU32(const uint32_t* words, int32_t count) {
  uint64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) sum += words[i];
  return sum;
}

}  // namespace ku::simd
