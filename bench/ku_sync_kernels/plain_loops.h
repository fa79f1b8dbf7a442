// The loops a developer would write instead of the scene-sync kernels: straightforward C++,
// compiled at -O3 for the baseline target and left to the compiler's vectoriser.
#pragma once

#include <cstdint>

#include "ku/types.h"

namespace plain {

bool nearEqual(const float* a, const float* b, int32_t n, float eps);
void minMax(const ku::float3* v, int32_t n, ku::float3& lo, ku::float3& hi);
void invertX(ku::float3* v, int32_t n);
void invertX(ku::float4* v, int32_t n);
void scale(float* v, float s, int32_t n);
void lerp(float* dst, const float* a, const float* b, int32_t n, float t);
void normalize(ku::float3* v, int32_t n);
void lerpNormalize(ku::float3* dst, const ku::float3* a, const ku::float3* b, int32_t n, float t);
void lerpNormalize(ku::float4* dst, const ku::float4* a, const ku::float4* b, int32_t n, float t);

}  // namespace plain
