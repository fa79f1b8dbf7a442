// Meshes for the mesh tests: random ones for property tests, with bones and blend shapes, and
// the helpers that compare them.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "kv/mesh/Mesh.h"
#include "tests/kv/entity/EntityFixtures.h"

namespace kvtest {

// Divides each component by the Euclidean length, so the result has length one; for example {3, 0,
// 4} has length 5 and becomes {0.6, 0, 0.8}.
inline ku::float3 unit(ku::float3 v) {
  const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

// A mesh of `n` points with every kind of field, some left out at random.
inline std::shared_ptr<kv::Mesh> randomMesh(RandomEntities& random, size_t n) {
  // Every optional field is filled with exactly `n` elements, so each per-point array present
  // matches the point count. The order of draws matters, because each call takes the next value
  // from `random`.
  auto m = kv::Mesh::create();
  random.transformPart(*m);
  random.fill(m->points, n, [&] { return random.vec3(); });
  if (random.coin()) random.fill(m->normals, n, [&] { return unit(random.vec3()); });
  if (random.coin()) {
    random.fill(m->tangents, n, [&] {
      const ku::float3 t = unit(random.vec3());
      return ku::float4{t.x, t.y, t.z, random.coin() ? 1.0f : -1.0f};
    });
  }
  if (random.coin())
    random.fill(m->colors, n, [&] { return ku::float4{random.value(), 0.5f, 0.25f, 1.0f}; });
  if (random.coin()) random.fill(m->velocities, n, [&] { return random.vec3(); });
  const size_t triangles = 1 + random.count(8);
  // All faces are triangles: counts holds one 3 per face and indices holds three entries per face,
  // so the two arrays always agree.
  random.fill(m->counts, triangles, [] { return 3; });
  random.fill(m->indices, 3 * triangles, [&] { return int32_t(random.count(n - 1)); });
  if (random.coin()) random.fill(m->materialIds, triangles, [&] { return random.integer(); });
  // Each of the eight UV sets is filled only when count(3) returns 0, so sets come and go
  // independently of each other and of the other fields.
  for (int set = 0; set < 8; ++set) {
    if (random.count(3) == 0)
      random.fill(m->uv(set), n, [&] { return ku::float2{random.value(), random.value()}; });
  }
  if (random.coin()) {
    m->rootBone = "/rig/root";
    // Bones are numbered downward from the drawn count to 1. Each one gets one weight per point
    // and a bind pose that differs from the created one only in m[3][0].
    for (size_t i = 1 + random.count(2); i > 0; --i) {
      auto bone = kv::BoneData::create();
      bone->path = "/rig/bone" + std::to_string(i);
      bone->bindPose.m[3][0] = random.value();
      random.fill(bone->weights, n, [&] { return random.value(); });
      m->bones.push_back(bone);
    }
  }
  if (random.coin()) {
    for (size_t i = 1 + random.count(2); i > 0; --i) {
      auto shape = kv::BlendShapeData::create();
      shape->name = "shape" + std::to_string(i);
      shape->weight = random.value();
      for (size_t f = 1 + random.count(1); f > 0; --f) {
        auto frame = kv::BlendShapeFrameData::create();
        frame->weight = random.value();
        random.fill(frame->points, n, [&] { return random.vec3(); });
        if (random.coin()) random.fill(frame->normals, n, [&] { return random.vec3(); });
        shape->frames.push_back(frame);
      }
      m->blendShapes.push_back(shape);
    }
  }
  if (random.coin())
    random.fill(m->data16, 2, [&] { return kv::Element16{{1, 2, uint32_t(random.count(9)), 4}}; });
  if (random.coin()) m->refineSettings.settingC = 2.0f;
  if (random.coin()) {
    m->refineSettings.refineFlags = 0x2 | 0x8;
    m->refineSettings.settingA = random.integer();
    m->refineSettings.matrixB.m[1][2] = random.value();
  }
  // Bounds and presence flags are computed last, after every array is filled, so the flags match
  // the data that is actually held.
  m->updateBounds();
  m->setupDataFlags();
  return m;
}

// Everything the mesh holds: its bytes with every presence bit on and no unchanged bit.
inline std::string meshContentOf(const kv::Mesh& mesh) {
  // The flags are forced on a clone, so the caller's mesh keeps its own flags. The bytes then
  // cover every field, whatever flags the original carried, and two meshes compare equal only on
  // content.
  std::shared_ptr<kv::Entity> copy = mesh.clone(true);
  auto& m = static_cast<kv::Mesh&>(*copy);
  m.transformFlags = 0x1FE;
  m.meshFlags = 0xFF0FDCFC;
  return wireOf(m);
}

}  // namespace kvtest
