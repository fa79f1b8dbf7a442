// Test meshes for the geometry kernels, and copies of arrays placed against guard pages.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "guarded.h"
#include "ku/types.h"

namespace kutest {

struct Mesh {
  std::vector<ku::float3> points;
  std::vector<ku::float2> uvs;
  std::vector<ku::float3> normals;
  std::vector<int32_t> indices;
  int32_t numTriangles() const { return int32_t(indices.size() / 3); }
  int32_t numPoints() const { return int32_t(points.size()); }
};

// Random points, texture coordinates and normals (mostly unit, some of length 2, one zero),
// random triangles including repeated corners, and every fifth triangle a needle whose thin
// corner can round its cosine past 1.
inline Mesh randomMesh(int32_t numPoints, int32_t numTriangles, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> coord(-10.0f, 10.0f), tex(0.0f, 4.0f), dir(-1.0f, 1.0f);
  Mesh m;
  for (int32_t i = 0; i < numPoints; ++i) {
    m.points.push_back({coord(rng), coord(rng), coord(rng)});
    m.uvs.push_back({tex(rng), tex(rng)});
    const double x = dir(rng), y = dir(rng), z = dir(rng);
    const double len = std::sqrt(x * x + y * y + z * z) + 1e-9;
    const double scale = i % 11 == 3 ? 2.0 : 1.0;
    m.normals.push_back({float(x / len * scale), float(y / len * scale), float(z / len * scale)});
  }
  if (numPoints > 5) m.normals[5] = {0, 0, 0};
  std::uniform_int_distribution<int32_t> pick(0, numPoints - 1);
  for (int32_t t = 0; t < numTriangles; ++t) {
    int32_t a = pick(rng), b = pick(rng), c = pick(rng);
    if (t % 9 == 4) b = a;  // repeated corner
    if (t % 5 == 2 && a != b && a != c && b != c) {
      // Needle: c lies a hair off the segment a-b, so the corners at a and b are very thin.
      const ku::float3 &pa = m.points[a], &pb = m.points[b];
      const float f = 0.25f + 0.5f * tex(rng) / 4.0f;
      m.points[c] = {pa.x + f * (pb.x - pa.x) + 1e-4f, pa.y + f * (pb.y - pa.y),
                     pa.z + f * (pb.z - pa.z)};
    }
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  return m;
}

template <class T>
std::unique_ptr<Guarded<T>> guardedCopy(const std::vector<T>& v) {
  auto g = std::make_unique<Guarded<T>>(v.size());
  for (size_t i = 0; i < v.size(); ++i) (*g)[i] = v[i];
  return g;
}

}  // namespace kutest
