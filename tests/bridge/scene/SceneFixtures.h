#pragma once
// Small scene-model builders for the tests of the scene model and of what writes or sends it
// (preparation, scene file, live send): a material stand-in, matrices, small scenes, a
// recorder of writer calls, and a snapshot that tells whether a scene model is exactly as it
// was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/material/Material.h"
#include "bridge/scene/ExportData.h"
#include "bridge/scene/TransformChecks.h"

namespace scene_fixtures {

// A material with a fixed name; it can be told to throw from name() to inject a failure
// into code that asks for it.
class StubMaterial : public IZelkMaterial {
public:
  explicit StubMaterial(std::u16string name) : name_(std::move(name)) {}
  std::u16string name() const override {
    if (throwOnName) throw std::runtime_error("material name unavailable");
    return name_;
  }
  std::u16string xml() const override { return u"<m/>"; }
  std::shared_ptr<kv::Material> toKvMaterial(const std::u16string&) const override { return {}; }
  bool throwOnName = false;

private:
  std::u16string name_;
};

inline StubMaterial* addMaterial(ExportData& model, const std::u16string& name) {
  auto material = std::make_shared<StubMaterial>(name);
  model.materials.insert(name, material);
  return material.get();
}

inline Transform translation(float x, float y, float z) {
  Transform t = kIdentityTransform;
  t[12] = x;
  t[13] = y;
  t[14] = z;
  return t;
}

inline Transform scaling(float s) {
  Transform t = kIdentityTransform;
  t[0] = t[5] = t[10] = s;
  return t;
}

// Rotation by 90 degrees about z, times a uniform scale.
inline Transform rotationZ90(float scale = 1.0f) {
  Transform t = kIdentityTransform;
  t[0] = 0;
  t[1] = scale;
  t[4] = -scale;
  t[5] = 0;
  t[10] = scale;
  return t;
}

// A triangle mesh with `vertices` vertices whose positions start at `base`, unit normals
// along +z (or none), two uvs per vertex and indices 0 1 2 repeated over the vertices.
inline Mesh* addTriangles(ExportData& model, const std::u16string& name, std::size_t vertices,
                          float base = 0.0f, bool withNormals = true) {
  std::vector<float> positions(vertices * 3), normals, uvs(vertices * 2);
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = base + static_cast<float>(i);
  for (std::size_t i = 0; i < uvs.size(); ++i) uvs[i] = static_cast<float>(i) / 8;
  if (withNormals) {
    normals.assign(vertices * 3, 0.0f);
    for (std::size_t v = 0; v < vertices; ++v) normals[3 * v + 2] = 1.0f;
  }
  std::vector<int32_t> indices;
  for (std::size_t i = 0; i + 2 < vertices; i += 3) {
    for (int k = 0; k < 3; ++k) indices.push_back(static_cast<int32_t>(i + k));
  }
  return model.addMesh(name, positions, normals, uvs, {}, indices);
}

// Material "M" (xml "<m/>"), a one-triangle mesh "n_M" and one identity instance of it.
inline void addOneTriangle(ExportData& model) {
  model.materials.insert(u"M", std::make_shared<Material>(u"M", u"<m/>"));
  ASSERT_NE(model.addMesh(u"n_M", std::vector<float>(9, 1.0f), std::vector<float>(9, 0.5f),
                          std::vector<float>(6, 0.25f), {}, {0, 1, 2}),
            nullptr);
  ASSERT_NE(model.addInstance(u"n_M", u"M", kIdentityTransform, u""), nullptr);
}

// Collects the bytes and the length of every call of a byte writer (format/ByteWriter.h).
struct ByteRecorder {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> calls;
  auto writer() {
    return [this](const void* data, std::size_t length) {
      const auto* p = static_cast<const std::uint8_t*>(data);
      bytes.insert(bytes.end(), p, p + length);
      calls.push_back(length);
    };
  }
};

inline bool sameBits(const Transform& a, const Transform& b) {
  return std::memcmp(a.data(), b.data(), sizeof(Transform)) == 0;
}

// Everything a preparation may touch, by value: the instance list (objects, meshes,
// materials, matrices bit for bit, paths), the mesh table (names, objects, arrays) and the
// material table.
struct ModelSnapshot {
  struct InstanceState {
    const Instance* object;
    const Mesh* mesh;
    const IZelkMaterial* material;
    Transform transform;
    std::u16string path;
    bool operator==(const InstanceState& o) const {
      return object == o.object && mesh == o.mesh && material == o.material &&
             sameBits(transform, o.transform) && path == o.path;
    }
  };
  struct MeshState {
    std::u16string name;
    const Mesh* object;
    Mesh arrays;
    bool operator==(const MeshState& o) const {
      return name == o.name && object == o.object && arrays.name == o.arrays.name &&
             arrays.positions == o.arrays.positions && arrays.normals == o.arrays.normals &&
             arrays.uvs == o.arrays.uvs && arrays.extra == o.arrays.extra &&
             arrays.indices == o.arrays.indices;
    }
  };

  explicit ModelSnapshot(const ExportData& model) {
    for (const auto& i : model.instances) {
      instances.push_back({i.get(), i->mesh, i->material, i->transform, i->path});
    }
    for (const auto& [name, mesh] : model.meshes) meshes.push_back({name, mesh.get(), *mesh});
    for (const auto& [name, material] : model.materials) materials.push_back(material.get());
  }
  bool operator==(const ModelSnapshot&) const = default;

  std::vector<InstanceState> instances;
  std::vector<MeshState> meshes;
  std::vector<const IZelkMaterial*> materials;
};

// A scene with work for every preparation step: two bakes, a merge group of two single-use
// meshes, a shared mesh and two materials for carrier instances.
inline void buildPreparedScene(ExportData& model) {
  addMaterial(model, u"M");
  addMaterial(model, u"N");
  addTriangles(model, u"A", 3);
  addTriangles(model, u"B", 6);
  addTriangles(model, u"C", 3);
  model.addInstance(u"A", u"M", rotationZ90(500), u"/a");
  model.addInstance(u"B", u"M", translation(1, 0, 0), u"/b");
  model.addInstance(u"C", u"N", scaling(0.0001f), u"/c1");
  model.addInstance(u"C", u"N", kIdentityTransform, u"/c2");
}

// A scene to send as it is: materials, a mesh shared by two instances, a mesh without
// normals, a mesh with an empty index list, non-ASCII names; every mesh used, instances in
// mesh-table order, no bakes.
inline void buildSendScene(ExportData& model) {
  addMaterial(model, u"Red");
  addMaterial(model, u"Gr\u00fcn\u4e2d");
  addTriangles(model, u"A", 6, 1.0f);
  addTriangles(model, u"B\u00e9", 3, -2.0f, false);
  addTriangles(model, u"C", 2);
  model.addInstance(u"A", u"Red", kIdentityTransform, u"/root/a1");
  model.addInstance(u"A", u"Gr\u00fcn\u4e2d", translation(1, 2, 3), u"/root/a2");
  model.addInstance(u"B\u00e9", u"Red", rotationZ90(2), u"");
  model.addInstance(u"C", u"Red", kIdentityTransform, u"/c");
}

// Readable failure messages: instances as path -> mesh name, then the mesh table's names.
// Test names are ASCII, so the UTF-16 units are narrowed one by one.
inline std::string ascii(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

inline void PrintTo(const ModelSnapshot& snapshot, std::ostream* os) {
  *os << "instances {";
  for (const auto& i : snapshot.instances) {
    *os << " " << ascii(i.path) << "->" << (i.mesh ? ascii(i.mesh->name) : "null");
  }
  *os << " } meshes {";
  for (const auto& m : snapshot.meshes) *os << " " << ascii(m.name);
  *os << " }";
}

inline std::vector<std::u16string> meshNames(const ExportData& model) {
  std::vector<std::u16string> names;
  for (const auto& [name, mesh] : model.meshes) names.push_back(name);
  return names;
}

}  // namespace scene_fixtures
