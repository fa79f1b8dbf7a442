// Vector types of the mesh utility library.
//
// All are tightly packed floats with 4-byte alignment: records that embed them rely on the
// layout, so never add alignas here. Arrays of them reach the float kernels as flat floats.
#pragma once

#include <cstdint>

namespace ku {

struct float2 {
  float x, y;
};

struct float3 {
  float x, y, z;
};

struct float4 {
  float x, y, z, w;
};

// Quaternion; w is the scalar part.
struct quatf {
  float x, y, z, w;
};

// Four consecutive rows of four floats; the identity has 1 at m[i][i].
struct float4x4 {
  float m[4][4];
};

static_assert(sizeof(float2) == 8 && alignof(float2) == 4);
static_assert(sizeof(float3) == 12 && alignof(float3) == 4);
static_assert(sizeof(float4) == 16 && alignof(float4) == 4);
static_assert(sizeof(quatf) == 16 && alignof(quatf) == 4);
static_assert(sizeof(float4x4) == 64 && alignof(float4x4) == 4);

}  // namespace ku
