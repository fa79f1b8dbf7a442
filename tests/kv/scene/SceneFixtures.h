// Scenes for the scene tests: one holding an object of every class a scene reads, and the
// helpers that write scenes and compare them object by object.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kv/animation/AnimationClip.h"
#include "kv/asset/Audio.h"
#include "kv/asset/FileAsset.h"
#include "kv/asset/Material.h"
#include "kv/asset/Texture.h"
#include "kv/entity/Constraint.h"
#include "kv/scene/Scene.h"
#include "tests/kv/asset/AssetWire.h"
#include "tests/kv/entity/EntityFixtures.h"
#include "tests/kv/mesh/MeshFixtures.h"

namespace kvtest {

// Each overload writes one object into a string through bytesOf. Together they let sameList
// compare every list of a scene by its bytes.
inline std::string wireOf(kv::Scene& scene) {
  return bytesOf([&](std::ostream& out) { scene.serialize(out); });
}
inline std::string wireOf(const kv::Constraint& constraint) {
  return bytesOf([&](std::ostream& out) { constraint.serialize(out); });
}
inline std::string wireOf(const kv::InstanceInfo& info) {
  return bytesOf([&](std::ostream& out) { info.serialize(out); });
}
inline std::string wireOf(const kv::PropertyInfo& info) {
  return bytesOf([&](std::ostream& out) { info.serialize(out); });
}

// Sets the path and the same two sources on any constraint class, so constraints differ only in
// class and path.
template <class T>
std::shared_ptr<T> withSources(std::shared_ptr<T> constraint, const char* path) {
  constraint->path = path;
  constraint->sources = {"/a", "/bcdef"};
  return constraint;
}

// One clip with one animation holding one curve of two float3 keys. The keys are stored as the raw
// in-memory bytes of the key structs.
inline std::shared_ptr<kv::AnimationClip> someClip() {
  auto curve = kv::AnimationCurve::create();
  curve->name = "Transform.position";
  const kv::AnimationKey<ku::float3> keys[2] = {{0.0f, {1, 2, 3}}, {1.0f, {4, 5, 6}}};
  curve->keys = byteArray(std::string(reinterpret_cast<const char*>(keys), sizeof keys));
  curve->dataType = 4;
  auto animation = kv::Animation::create();
  animation->entityType = 1;
  animation->path = "/node";
  animation->curves = {curve};
  auto clip = kv::AnimationClip::create();
  clip->name = "clip";
  clip->id = 4;
  clip->frameRate = 24.0f;
  clip->animations = {animation};
  return clip;
}

// Every asset class, entity class and constraint class once, two instance infos, a property
// info and an instance mesh; geometry arrays of `points` points.
inline std::shared_ptr<kv::Scene> everyKindScene(uint32_t seed = 7, size_t points = 50) {
  RandomEntities random(seed);
  auto scene = kv::Scene::create();
  // handedness 3 and scaleFactor 0.01, the two settings that expectSameScene compares.
  scene->settings = {3, 0.01f};

  auto file = kv::FileAsset::create();
  file->name = "file.bin";
  file->id = 1;
  file->data = byteArray("0123456789abc");
  auto texture = kv::Texture::create();
  texture->name = "tex";
  texture->id = 2;
  texture->infoA = 64, texture->infoB = 32, texture->infoC = 1, texture->infoD = 9;
  texture->data = byteArray(std::string(100, '\x5A') + "tail");
  auto audio = kv::Audio::create();
  audio->infoA = 44100, audio->infoB = 2, audio->infoC = 16;
  audio->data = byteArray("pcm bytes!");
  auto material = kv::Material::create();
  material->name = "mat";
  material->id = 5;
  material->infoA = 3;
  material->infoText = "shader";
  kv::TypedValue roughness;
  roughness.name = "roughness";
  roughness.setFloat(0.25f);
  material->addProperty(std::move(roughness));
  material->keywords = {{"glow", true}, {"off", false}};
  scene->assets = {file, texture, audio, material, someClip()};

  // One random entity of each type, then a random mesh. Flags are set only after all entities are
  // added, so each entity's presence bits match its data.
  for (uint32_t type : kEntityTypes)
    scene->entities.push_back(std::static_pointer_cast<kv::Transform>(random.ofType(type)));
  scene->entities.push_back(randomMesh(random, points));
  for (auto& entity : scene->entities) entity->setupDataFlags();

  auto parent = withSources(kv::ParentConstraint::create(), "/p");
  // Two offsets of 28 bytes each, filled with 1s and 2s, so the two offsets differ in every byte.
  parent->offsets.resizeDiscard(2);
  for (size_t i = 0; i < 2; ++i)
    std::memset(parent->offsets.mutableData()[i].bytes, int(i + 1), 28);
  scene->constraints = {withSources(kv::AimConstraint::create(), "/aim"), parent,
                        withSources(kv::PositionConstraint::create(), "/pos"),
                        withSources(kv::RotationConstraint::create(), "/rot"),
                        withSources(kv::ScaleConstraint::create(), "/scale")};

  for (int i = 0; i < 2; ++i) {
    auto info = kv::InstanceInfo::create();
    info->path = "/instance" + std::to_string(i);
    // The first info has no parent and one transform; the second has parent /group and two
    // transforms.
    info->parentPath = i == 0 ? "" : "/group";
    random.fill(info->transforms, size_t(i + 1), [&] {
      ku::float4x4 m{};
      for (auto& row : m.m) {
        for (float& v : row) v = random.value();
      }
      return m;
    });
    scene->instanceInfos.push_back(info);
  }

  auto property = kv::PropertyInfo::create();
  property->stringA = "a";
  property->stringB = "bb";
  property->stringC = "ccc";
  property->stringD = "dddd";
  property->intA = -7;
  property->intB = 8;
  // Copies exactly eight bytes, so the string literal's terminating zero is not stored in valueA
  // or valueB.
  std::memcpy(property->valueA, "valueA!!", 8);
  std::memcpy(property->valueB, "valueB??", 8);
  property->data = byteArray("some property bytes");
  scene->propertyInfos = {property};

  // The instance mesh is drawn from the same generator after the entities, so it differs from the
  // entity mesh.
  scene->instanceMeshes = {randomMesh(random, points)};
  return scene;
}

// The two scenes hold the same settings and, list by list, objects of the same classes that
// write the same bytes.
inline void expectSameScene(kv::Scene& a, kv::Scene& b, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(a.settings.handedness, b.settings.handedness);
  EXPECT_EQ(a.settings.scaleFactor, b.settings.scaleFactor);
  // An ASSERT inside the lambda returns only from the lambda, so a size mismatch in one list still
  // lets the later lists be checked.
  const auto sameList = [](const auto& x, const auto& y, const char* what) {
    ASSERT_EQ(x.size(), y.size()) << what;
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(wireOf(*x[i]), wireOf(*y[i])) << what << " " << i;
    }
  };
  sameList(a.assets, b.assets, "assets");
  sameList(a.entities, b.entities, "entities");
  sameList(a.constraints, b.constraints, "constraints");
  sameList(a.instanceInfos, b.instanceInfos, "instance infos");
  sameList(a.propertyInfos, b.propertyInfos, "property infos");
  sameList(a.instanceMeshes, b.instanceMeshes, "instance meshes");
  // The index stays below both sizes, so lists of different lengths are compared only as far as
  // both go.
  for (size_t i = 0; i < a.assets.size() && i < b.assets.size(); ++i) {
    EXPECT_EQ(a.assets[i]->getType(), b.assets[i]->getType());
    EXPECT_EQ(a.assets[i]->checksum(), b.assets[i]->checksum());
  }
  for (size_t i = 0; i < a.entities.size() && i < b.entities.size(); ++i) {
    EXPECT_EQ(a.entities[i]->getType(), b.entities[i]->getType());
    EXPECT_EQ(contentOf(*a.entities[i]), contentOf(*b.entities[i]));
  }
  // The scene hashes must agree as well, beyond matching list by list.
  EXPECT_EQ(a.hash(), b.hash());
}

}  // namespace kvtest
