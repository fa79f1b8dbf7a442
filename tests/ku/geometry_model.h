// Scalar reference models of the geometry kernels (matrix transforms, vertex normals and
// tangents), following the kernels' order of operations step by step so that results can be
// compared bit for bit. Compiled with -ffp-contract=off; fused steps are std::fma.
#pragma once

#include <cstdint>
#include <vector>

#include "isa_param.h"
#include "ku/types.h"

namespace kutest {

// Arithmetic of one implementation: which steps fuse and which estimates its blocks use.
struct GeometryIsa {
  int lanes;      // W
  bool fused;     // AVX-512: fused multiply-adds everywhere the kernels allow them
  bool blocks14;  // blocks of W use the 14-bit estimates (singles always use 12-bit ones)
  bool fusedUnitLength = fused;  // the normals' unit-length step fuses too
};

// The fused arithmetic of the AVX-512 build at AVX width with 12-bit estimates: the geometry
// kernels built once more with FMA, so that processors without AVX-512 run that arithmetic.
GeometryIsa fusedAtAvxWidth();

GeometryIsa geometryIsa(Isa isa);

// One step of arithmetic, rounded or fused, with 12- or 14-bit estimates.
struct Arith {
  bool fused;
  bool estimate14;
  float dot(float ax, float ay, float az, float bx, float by, float bz) const;
  float remove(float x, float y, float z) const;                   // x - y*z
  float diffOfProducts(float f, float g, float h, float k) const;  // f*g - h*k
  float mulAdd(float a, float b, float c) const;                   // a*b + c
  float rcp(float d) const;
  float rsq(float s) const;
};

// The processor's estimates, taken from the same instructions the kernels use.
float rcpEstimate12(float x);
float rsqrtEstimate12(float x);
// 14-bit estimates: only on processors with AVX-512 (built with its flags, never called elsewhere).
float rcpEstimate14(float x);
float rsqrtEstimate14(float x);

std::vector<ku::float3> modelTransform(const GeometryIsa& isa, const ku::float4x4& m,
                                       const std::vector<ku::float3>& src, bool points);

std::vector<ku::float3> modelNormals(const GeometryIsa& isa, const std::vector<ku::float3>& points,
                                     const std::vector<int32_t>& indices);

// The cosine of a corner before clamping (for tests that need to know a corner is thin enough
// to round past 1), with the single-triangle arithmetic of the given implementation.
float modelCornerCosine(const GeometryIsa& isa, const ku::float3& at, const ku::float3& to1,
                        const ku::float3& to2);

std::vector<ku::float4> modelTangents(const GeometryIsa& isa, const std::vector<ku::float3>& points,
                                      const std::vector<ku::float2>& uvs,
                                      const std::vector<ku::float3>& normals,
                                      const std::vector<int32_t>& indices);

// Same bits, or both NaN (NaN payloads are not part of any result).
bool sameFloat(float a, float b);

// Within `ulps` units in the last place of `want`.
bool nearUlps(float got, float want, int ulps = 4);

}  // namespace kutest
