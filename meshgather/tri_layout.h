// The `tri_data` layout shared by every gatherer: one block per material, each block holding
// the positions (9 floats per triangle), then the normals (9), then the UVs (6) of its triangles.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace zelk {

inline constexpr std::int64_t kTriSize = 24;

// Where the next triangle of one material goes: float offsets of its three sections.
struct BlockStart {
  std::int64_t co = 0;
  std::int64_t no = 0;
  std::int64_t uv = 0;
};

// Block starts for the given per-material triangle counts, one per count into `starts` (of
// the same size), in 64-bit so that meshes of more than 2^31 / 24 triangles never get wrapped
// (negative) offsets. Counts must be non-negative.
void blockStarts(std::span<const std::int64_t> counts, std::span<BlockStart> starts);

// A 1-D int32 array read through its own byte stride (numpy arrays need not be contiguous).
struct StridedInt32 {
  const char* data = nullptr;
  std::int64_t stride = 0;
  std::int64_t size = 0;

  std::int32_t operator[](std::int64_t i) const {
    std::int32_t v;
    std::memcpy(&v, data + i * stride, sizeof v);
    return v;
  }
};

// Normals as rows of three float32, one row per corner, read through both strides.
struct NormalRows {
  const char* data = nullptr;
  std::int64_t rowStride = 0;
  std::int64_t colStride = 0;
  std::int64_t rows = 0;

  void row(std::int64_t r, float out[3]) const {
    const char* p = data + r * rowStride;
    if (colStride == sizeof(float)) {
      std::memcpy(out, p, 3 * sizeof(float));
      return;
    }
    for (int k = 0; k < 3; ++k) std::memcpy(&out[k], p + k * colStride, sizeof(float));
  }
};

// Writes corner j (0..2) of the triangle whose sections start at `at`: position and normal
// with x and y swapped, UV as (u, 1 - v) in float32 unless uv is null (the UVs stay 0).
// (The raw kernel writes the same values inline, straight from host memory.)
inline void storeCorner(float* triData, const BlockStart& at, int j, const float co[3],
                        const float n[3], const float* uv) {
  float* p = triData + at.co + 3 * j;
  float* q = triData + at.no + 3 * j;
  p[0] = co[1];
  p[1] = co[0];
  p[2] = co[2];
  q[0] = n[1];
  q[1] = n[0];
  q[2] = n[2];
  if (uv) {
    float* u = triData + at.uv + 2 * j;
    u[0] = uv[0];
    u[1] = 1.0f - uv[1];
  }
}

// Takes the slot for the next triangle of one material and advances it.
inline BlockStart takeSlot(BlockStart& next) {
  BlockStart at = next;
  next.co += 9;
  next.no += 9;
  next.uv += 6;
  return at;
}

}  // namespace zelk
