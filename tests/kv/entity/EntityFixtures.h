// Entities for the entity tests: random ones of each class, for property tests, and the
// helpers that write and read them.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "kv/entity/Camera.h"
#include "kv/entity/Curve.h"
#include "kv/entity/Light.h"
#include "kv/entity/Points.h"
#include "kv/entity/Transform.h"
#include "tests/kv/wire/WireStreams.h"

namespace kvtest {

inline std::string wireOf(const kv::Entity& entity) {
  return bytesOf([&](std::ostream& out) { entity.serialize(out); });
}

// The entity the stream factory reads from `bytes` through a stream of `kind`, detached so
// that it outlives the input.
inline std::shared_ptr<kv::Entity> readEntity(StreamKind kind, const std::string& bytes) {
  Input in(kind, bytes);
  std::shared_ptr<kv::Entity> entity = kv::Entity::create(*in);
  entity->detach();
  return entity;
}

class RandomEntities {
public:
  explicit RandomEntities(uint32_t seed) : rng_(seed) {}

  float value() { return std::uniform_real_distribution<float>(-100.0f, 100.0f)(rng_); }
  int32_t integer() { return std::uniform_int_distribution<int32_t>(-5, 5)(rng_); }
  bool coin() { return std::bernoulli_distribution(0.5)(rng_); }
  size_t count(size_t most) { return std::uniform_int_distribution<size_t>(0, most)(rng_); }
  ku::float3 vec3() { return {value(), value(), value()}; }
  // A unit quaternion.
  ku::quatf rotation() {
    ku::quatf q = {value(), value(), value(), value()};
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
  }

  ku::quatf nudged(const ku::quatf& q) {
    ku::quatf r = {q.x + 0.1f, q.y, q.z - 0.05f, q.w};
    const float n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return {r.x / n, r.y / n, r.z / n, r.w / n};
  }

  template <class T, class Make>
  void fill(ku::AlignedArray<T>& array, size_t n, Make&& make) {
    array.resizeDiscard(n);
    for (size_t i = 0; i < n; ++i) array.mutableData()[i] = make();
  }

  // Placement and data set at random, some fields left unset.
  void transformPart(kv::Transform& t) {
    t.id = integer();
    t.path = coin() ? "/node" : "/group/node" + std::to_string(count(9));
    if (coin()) t.position = vec3();
    if (coin()) t.rotation = rotation();
    if (coin()) t.scale = vec3();
    if (coin()) t.mask = uint32_t(count(1000));
    if (coin()) {  // sent only with its bit
      t.extraInt0 = integer();
      t.transformFlags |= kv::Transform::kHasExtraInt0;
    }
    if (coin()) t.extraText = "text" + std::to_string(count(99));
    for (size_t i = count(2); i > 0; --i) {
      kv::TypedValue property;
      property.name = std::string("p").append(std::to_string(i));
      property.setFloat(value());
      t.properties.push_back(std::move(property));
    }
  }

  std::shared_ptr<kv::Transform> transform() {
    auto t = kv::Transform::create();
    transformPart(*t);
    return t;
  }

  std::shared_ptr<kv::Camera> camera() {
    auto c = kv::Camera::create();
    transformPart(*c);
    c->cameraByte = uint8_t(count(255));
    // Only positive camera floats are sent.
    c->cameraFloat0 = std::fabs(value());
    c->cameraFloat1 = std::fabs(value());
    if (coin()) c->cameraPair0 = {value(), value()};
    if (coin()) c->cameraMatrix1.m[3][1] = value();
    if (coin()) {
      c->cameraInt = integer();
      c->cameraFlags |= kv::Camera::kHasInt;
    }
    return c;
  }

  std::shared_ptr<kv::Light> light() {
    auto l = kv::Light::create();
    transformPart(*l);
    if (coin()) l->lightInt0 = integer();
    if (coin()) l->lightVector = {value(), value(), value(), value()};
    if (coin()) l->lightFloat0 = value();
    l->lightFloat2 = value();
    return l;
  }

  std::shared_ptr<kv::Points> points() {
    auto p = kv::Points::create();
    transformPart(*p);
    const size_t n = 1 + count(40);
    fill(p->points, n, [&] { return vec3(); });
    if (coin()) fill(p->rotations, n, [&] { return rotation(); });
    if (coin()) fill(p->pointsFloat3A, n, [&] { return vec3(); });
    if (coin())
      fill(p->pointsFloat4, n, [&] { return ku::float4{value(), value(), value(), value()}; });
    if (coin()) fill(p->pointsFloat3B, n, [&] { return vec3(); });
    int32_t next = 0;
    if (coin()) fill(p->ids, n, [&] { return next++; });
    p->updateBounds();
    return p;
  }

  std::shared_ptr<kv::Curve> curve() {
    auto c = kv::Curve::create();
    transformPart(*c);
    for (size_t i = count(3); i > 0; --i) {
      auto s = kv::CurveSpline::create();
      fill(s->points0, count(5), [&] { return vec3(); });
      fill(s->points2, count(5), [&] { return vec3(); });
      s->splineFlag = uint8_t(count(3));
      c->splines.push_back(s);
    }
    return c;
  }

  // One random entity of the class with this type code.
  std::shared_ptr<kv::Entity> ofType(uint32_t type) {
    switch (type) {
      case kv::Entity::kCamera: return camera();
      case kv::Entity::kLight: return light();
      case kv::Entity::kPoints: return points();
      case kv::Entity::kCurve: return curve();
      default: return transform();
    }
  }

  // Moves the interpolated values of an entity made by this class by a step that strip
  // cannot miss, keeping which fields and arrays are present; rotations turn only a little,
  // so the shorter arc leads from the old to the new one.
  void perturb(kv::Entity& entity) {
    auto& t = static_cast<kv::Transform&>(entity);
    if (kv::allSet(t.position)) t.position.x += 1.0f;
    if (kv::allSet(t.rotation)) t.rotation = nudged(t.rotation);
    if (kv::allSet(t.scale)) t.scale.y += 0.5f;
    if (auto* c = dynamic_cast<kv::Camera*>(&entity)) {
      c->cameraFloat0 += 1.0f;
      c->cameraPair0.y -= 2.0f;
    } else if (auto* l = dynamic_cast<kv::Light*>(&entity)) {
      l->lightFloat2 += 1.0f;
      if (kv::allSet(l->lightVector)) l->lightVector.w -= 1.0f;
    } else if (auto* p = dynamic_cast<kv::Points*>(&entity)) {
      p->points[count(p->points.size() - 1)].z += 1.0f;
      for (ku::quatf& q : p->rotations) q = nudged(q);
      for (ku::float4& v : p->pointsFloat4) v.x += 0.25f;
    }
  }

  std::mt19937& rng() { return rng_; }

private:
  std::mt19937 rng_;
};

// Everything the entity holds: its bytes with every presence bit on and no unchanged bit.
// Bounds are derived, never merged: they are recomputed.
inline std::string contentOf(const kv::Entity& entity) {
  std::shared_ptr<kv::Entity> copy = entity.clone(true);
  static_cast<kv::Transform&>(*copy).transformFlags = 0x1FE;
  if (auto* c = dynamic_cast<kv::Camera*>(copy.get())) c->cameraFlags = 0x7FE;
  if (auto* l = dynamic_cast<kv::Light*>(copy.get())) l->lightFlags = 0xFE;
  if (auto* p = dynamic_cast<kv::Points*>(copy.get())) {
    p->pointsFlags = 0x1FC;
    p->updateBounds();
  }
  return wireOf(*copy);
}

// The entity classes the stream factory reads.
inline const uint32_t kEntityTypes[] = {kv::Entity::kTransform, kv::Entity::kCamera,
                                        kv::Entity::kLight, kv::Entity::kPoints,
                                        kv::Entity::kCurve};

}  // namespace kvtest
