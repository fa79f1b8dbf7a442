// The 14-bit estimates of AVX-512 blocks for the reference models. This file alone is compiled
// with AVX-512 flags; its functions run only where the AVX-512 implementations run.
#include <immintrin.h>

namespace kutest {

float rcpEstimate14(float x) {
  return _mm_cvtss_f32(_mm_rcp14_ss(_mm_setzero_ps(), _mm_set_ss(x)));
}
float rsqrtEstimate14(float x) {
  return _mm_cvtss_f32(_mm_rsqrt14_ss(_mm_setzero_ps(), _mm_set_ss(x)));
}

}  // namespace kutest
