// The kernels over arrays longer than one call may cover: chunked calls give the result of a
// single call. Chunks are made tiny here so that small arrays cross many boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kv/wire/ChunkedKernels.h"

namespace {

std::vector<ku::float4> values(size_t n, float seed) {
  std::vector<ku::float4> v(n);
  for (size_t i = 0; i < n; ++i) {
    const float f = float(i) * seed;
    v[i] = {std::sin(f) * 10, std::cos(f) * 3, f - 50, 0.5f + float(i % 7)};
  }
  return v;
}

template <class T>
std::vector<T> as(const std::vector<ku::float4>& v) {
  std::vector<T> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) std::memcpy(&out[i], &v[i], sizeof(T));
  return out;
}

template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

TEST(ChunkedKernels, EqualOneCallOverTheWholeArray) {
  const size_t n = 203;
  const auto a4 = values(n, 0.37f), b4 = values(n, 0.11f);
  const auto a3 = as<ku::float3>(a4), b3 = as<ku::float3>(b4);
  for (size_t chunk : {1, 4, 5, 16, 48, 64, 202, 203, 1000}) {
    // Interpolation.
    auto whole = a3, chunked = a3;
    ku::lerp(whole.data(), a3.data(), b3.data(), int32_t(n), 0.25f);
    kv::detail::lerpChunked(chunked.data(), a3.data(), b3.data(), n, 0.25f, chunk);
    EXPECT_TRUE(sameBytes(whole, chunked)) << chunk;

    ku::float3 wholeMin{}, wholeMax{}, min{}, max{};
    ku::minMax(a3.data(), int32_t(n), wholeMin, wholeMax);
    kv::detail::minMaxChunked(a3.data(), n, min, max, chunk);
    EXPECT_EQ(std::memcmp(&min, &wholeMin, sizeof min), 0) << chunk;
    EXPECT_EQ(std::memcmp(&max, &wholeMax, sizeof max), 0) << chunk;

    // One difference, in the last element: every chunk must be looked at.
    auto near = a3;
    EXPECT_TRUE(kv::detail::nearEqualChunked(a3.data(), near.data(), n, 1e-4f, chunk));
    near[n - 1].y += 1e-3f;
    EXPECT_FALSE(kv::detail::nearEqualChunked(a3.data(), near.data(), n, 1e-4f, chunk)) << chunk;

    // Normalising finishes a call's last partial block by other arithmetic, so its chunks
    // must be whole blocks (as full-size chunks are).
    if (chunk % 16 != 0) continue;
    auto whole4 = a4, chunked4 = a4;
    ku::lerpNormalize(whole4.data(), whole4.data(), b4.data(), int32_t(n), 0.5f);
    kv::detail::lerpNormalizeChunked(chunked4.data(), chunked4.data(), b4.data(), n, 0.5f, chunk);
    EXPECT_TRUE(sameBytes(whole4, chunked4)) << chunk;
  }
}

TEST(ChunkedKernels, EmptyArraysTouchNothing) {
  ku::float3 min{7, 7, 7}, max{8, 8, 8};
  kv::minMax(nullptr, 0, min, max);
  EXPECT_EQ(min.x, 7);
  EXPECT_EQ(max.z, 8);
  EXPECT_TRUE(kv::nearEqual<ku::float3>(nullptr, nullptr, 0, 1e-4f));
  kv::lerp<ku::float2>(nullptr, nullptr, nullptr, 0, 0.5f);
}

TEST(ChunkedKernels, PublicFormsMatchTheKernels) {
  auto v = as<ku::float3>(values(33, 0.2f));
  auto expected = v;
  ku::invertX(expected.data(), 33);
  ku::scale(expected.data(), -2.5f, 33);
  kv::invertX(v.data(), v.size());
  kv::scale(v.data(), -2.5f, v.size());
  EXPECT_TRUE(sameBytes(v, expected));
  // A full chunk is a multiple of 16 elements and below 2 GiB.
  static_assert(kv::detail::kKernelChunk<ku::float3> % 16 == 0);
  static_assert(kv::detail::kKernelChunk<ku::float4x4> * sizeof(ku::float4x4) < (size_t(1) << 31));
  static_assert(kv::detail::kKernelChunk<ku::float4> * 4 < (size_t(1) << 31));
}

}  // namespace
