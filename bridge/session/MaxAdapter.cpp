/*
 * Collects the triangles of one open node into one Mesh per material, then moves them into the
 * engine's scene model. A node opens with a begin call, which records its id, transform and path.
 * The add and take calls then append vertices, normals, uvs and indices to materialMeshes, whose
 * names come from the current nodeId. endNode checks the mesh names, numbers unindexed meshes, and
 * adds or updates each mesh in the model. It also records the mesh's owner in meshOwners and keeps
 * a weak pointer to each new instance under the node's id. duplicate and delete later work from
 * those weak pointers.
 */
#include "bridge/session/MaxAdapter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "bridge/base/FreshVectors.h"
#include "bridge/base/ParallelRange.h"
#include "bridge/base/Require.h"
#include "bridge/scene/ExportData.h"
#include "bridge/scene/FallbackMaterial.h"
#include "bridge/session/ZelkSync.h"
#include "platform/TextCodec.h"

namespace {

// Reservations from a triangle hint stop here: the hint is only a guess from the host.
constexpr std::size_t kMaxHintTriangles = std::size_t{1} << 24;
// Below this many triples, reordering on the calling thread beats handing out work.
constexpr int32_t kParallelTriples = 1 << 15;
// Largest vertex count of one mesh: its indices are int32.
constexpr std::size_t kMaxVertices = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());

// Grows `values` geometrically so that `extra` more elements fit without a reallocation:
// many small additions to one material stay linear in time.
template <class T>
void makeRoom(std::vector<T>& values, std::size_t extra) {
  // Example: with size 100, capacity 100 and extra 9, it reserves max(109, 200) = 200.
  const std::size_t needed = values.size() + extra;
  if (needed > values.capacity()) values.reserve(std::max(needed, values.capacity() * 2));
}

// The instance `made` as the scene model holds it (it was just appended), for weak tracking.
std::weak_ptr<Instance> tracked(const ExportData& model, Instance* made) {
  // Only an instance that is now the model's last entry is returned; anything else yields an empty
  // pointer, which the callers skip.
  if (!made || model.instances.empty() || model.instances.back().get() != made) return {};
  return model.instances.back();
}

}  // namespace

MaxAdapter::MaxAdapter(ZelkSync* engine) : sync(engine) {}

MaxAdapter::~MaxAdapter() = default;

void MaxAdapter::beginNodeHint(const std::u16string& id, const Transform& transform,
                               uint32_t triangleCount, bool visible) {
  beginNode(id, transform, visible);
  // Set after beginNode, since closeNode is what resets the hint to 0.
  triangleHint = triangleCount;
}

void MaxAdapter::beginNode(const std::u16string& id, const Transform& transform, bool /*visible*/) {
  // An empty id leaves the adapter's current node fields and registry as they were.
  if (id.empty()) return;
  // An id that already has instances keeps them; a new id gets an empty list.
  nodeInstances.try_emplace(id);
  nodeTransform = transform;
  // Cleared so that a plain begin never inherits the previous node's path; beginPathNode sets the
  // path afterwards.
  nodePath.clear();
  nodeId = id;
}

void MaxAdapter::beginPathNodeHint(const std::u16string& id, const Transform& transform,
                                   uint32_t triangleCount, const std::u16string& path,
                                   bool visible) {
  beginPathNode(id, transform, path, visible);
  triangleHint = triangleCount;
}

void MaxAdapter::beginPathNode(const std::u16string& id, const Transform& transform,
                               const std::u16string& path, bool visible) {
  if (id.empty()) return;
  beginNode(id, transform, visible);
  nodePath = path;
}

std::u16string MaxAdapter::meshName(const std::u16string& material) const {
  return meshName(nodeId, material);
}

std::u16string MaxAdapter::meshName(const std::u16string& id, const std::u16string& material) {
  // Example: id "a_b" with material "m" gives "a@b_m".
  std::u16string name = id;
  std::replace(name.begin(), name.end(), u'_', u'@');
  return name + u"_" + material;
}

void MaxAdapter::requireFreeMeshName(const std::u16string& id, const std::u16string& name) const {
  const auto quoted = [](const std::u16string& text) {
    std::string out(1, '"');
    out += platform::utf16ToUtf8(text);
    out += '"';
    return out;
  };
  // require throws when its condition fails, so this refuses the carrier mesh's name for every
  // node.
  require(name != kCarrierMeshName, "node " + quoted(id) + " is refused: its mesh name " +
                                        quoted(name) + " is the plug-in's own");
  const auto owner = meshOwners.find(name);
  const ExportData* model = sync->model();
  // The name passes when no node owns it, when this id owns it, or when the model no longer holds
  // that mesh.
  if (owner == meshOwners.end() || owner->second == id || !model || !model->hasMesh(name)) return;
  require(false, "node " + quoted(id) + " is refused: its mesh name " + quoted(name) +
                     " is taken by node " + quoted(owner->second));
}

Mesh& MaxAdapter::materialMesh(const std::u16string& material) {
  return collectedMesh(material, true);
}

Mesh& MaxAdapter::collectedMesh(const std::u16string& material, bool sizeByHint) {
  // An existing mesh is returned as it is, whatever sizeByHint says.
  if (auto* found = materialMeshes.find(material)) return **found;
  auto mesh = std::make_unique<Mesh>();
  // Example: a hint of 10 reserves 90 position, 90 normal and 60 uv floats; hints above 2^24 are
  // capped.
  const std::size_t hint = sizeByHint ? std::min<std::size_t>(triangleHint, kMaxHintTriangles) : 0;
  if (hint != 0) {
    mesh->positions.reserve(9 * hint);
    mesh->normals.reserve(9 * hint);
    mesh->uvs.reserve(6 * hint);
  }
  mesh->name = meshName(material);
  // The reference stays valid after the move, because only the owning pointer moves.
  Mesh& made = *mesh;
  materialMeshes.insert(material, std::move(mesh));
  return made;
}

void MaxAdapter::exchangeCoord(const float* source, float* destination, int32_t count,
                               CoordOrder order) {
  // A count of zero or less writes nothing.
  if (count <= 0) return;
  // For each order, the source component of each stored component.
  static constexpr int kSelect[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                        {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  // XYZ and any value outside the table's orders copy the triples unchanged.
  if (order <= XYZ || order > ZYX) {
    std::memcpy(destination, source, sizeof(float) * 3 * static_cast<std::size_t>(count));
    return;
  }
  // Example: the row {1, 0, 2} stores each triple as (y, x, z).
  const int a = kSelect[order][0], b = kSelect[order][1], c = kSelect[order][2];
  auto reorder = [=](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const float* in = source + 3 * i;
      float* out = destination + 3 * i;
      out[0] = in[a];
      out[1] = in[b];
      out[2] = in[c];
    }
  };
  // Each range writes only its own triples, so the ranges can run at once.
  forEachRange(static_cast<std::size_t>(count), kParallelTriples, reorder);
}

void MaxAdapter::addTriangle(const std::u16string& material, const std::array<float, 9>& positions,
                             const std::array<float, 9>& normals, const std::array<float, 6>& uvs,
                             CoordOrder order) {
  addTriangles(material, 1, positions, normals, uvs, order);
}

void MaxAdapter::addTriangles(const std::u16string& material, int32_t count,
                              std::span<const float> positions, std::span<const float> normals,
                              std::span<const float> uvs, CoordOrder order) {
  // Every check runs before any mesh changes, so a refused call adds nothing.
  require(count >= 0, "triangle count is negative");
  require(count != 0 || (positions.empty() && normals.empty() && uvs.empty()),
          "lists given with a triangle count of 0 would not be used");
  const std::size_t n = static_cast<std::size_t>(count);
  require(positions.size() >= 9 * n, "position list is shorter than 9 x count");
  require(normals.empty() || normals.size() >= 9 * n, "normal list is shorter than 9 x count");
  require(uvs.empty() || uvs.size() >= 6 * n, "uv list is shorter than 6 x count");
  // Example: count 1 means 3 vertices, all given by 9 positions.
  if (3 * n > kMaxVertices)
    throw std::length_error("mesh has more vertices than int32 indices reach");
  // The spans are trimmed to exactly 3n vertices, and empty normals or uvs stay empty; this adds
  // unindexed vertices with no indices.
  addIndexTriangles(material, static_cast<int32_t>(3 * n), positions.first(9 * n),
                    normals.empty() ? normals : normals.first(9 * n),
                    uvs.empty() ? uvs : uvs.first(6 * n), 0, {}, order);
}

void MaxAdapter::addIndexTriangles(const std::u16string& material, int32_t vertexCount,
                                   std::span<const float> positions, std::span<const float> normals,
                                   std::span<const float> uvs, int32_t indexCount,
                                   std::span<const int32_t> indices, CoordOrder order) {
  require(vertexCount >= 0, "vertex count is negative");
  require(indexCount >= 0, "index count is negative");
  require(indexCount % 3 == 0, "index count is not a multiple of 3");
  require(vertexCount != 0 || (positions.empty() && normals.empty() && uvs.empty()),
          "lists given with a vertex count of 0 would not be used");
  require(indexCount != 0 || indices.empty(),
          "indices given with an index count of 0 would not be used");
  const std::size_t v = static_cast<std::size_t>(vertexCount);
  // An index count given without indices adds no indices.
  const std::size_t k = indices.empty() ? 0 : static_cast<std::size_t>(indexCount);
  require(positions.size() >= 3 * v, "position list is shorter than 3 x vertex count");
  require(normals.empty() || normals.size() >= 3 * v,
          "normal list is shorter than 3 x vertex count");
  require(uvs.empty() || uvs.size() >= 2 * v, "uv list is shorter than 2 x vertex count");
  require(indices.size() >= k, "index list is shorter than the index count");
  // Indices are relative to this call's vertices and are all checked before anything is written.
  require(
      std::all_of(indices.begin(), indices.begin() + k,
                  [&](int32_t index) { return index >= 0 && static_cast<std::size_t>(index) < v; }),
      "an index is outside the vertices given");
  const Mesh* existing =
      materialMeshes.contains(material) ? materialMeshes.find(material)->get() : nullptr;
  // base is the mesh's vertex count so far, which is 0 for a material not yet collected.
  const std::size_t base = existing ? existing->positions.size() / 3 : 0;
  // Checked before materialMesh can create the mesh.
  if (base + v > kMaxVertices)
    throw std::length_error("mesh has more vertices than int32 indices reach");

  Mesh& mesh = materialMesh(material);
  // Unindexed vertices so far get their own numbers once indexed data joins them, and
  // unindexed data joining indexed data is numbered too: mixing calls loses no triangle.
  const bool numberEarlier = k != 0 && mesh.indices.empty() && base != 0;
  const bool numberNew = indices.empty() && !mesh.indices.empty();
  // Make room for everything first, so a failed allocation leaves the mesh as it was.
  makeRoom(mesh.positions, 3 * v);
  if (!normals.empty()) makeRoom(mesh.normals, 3 * v);
  makeRoom(mesh.uvs, 2 * v);
  // Covers the renumbered earlier vertices plus this call's indices, or its new vertex numbers.
  makeRoom(mesh.indices, (numberEarlier ? base : 0) + (numberNew ? v : k));

  mesh.positions.resize(mesh.positions.size() + 3 * v);
  // The new positions start at vertex base, just past the existing ones.
  exchangeCoord(positions.data(), mesh.positions.data() + 3 * base, vertexCount, order);
  // Normals are appended only when given, so they can fall behind the positions; endNode then
  // drops such a mesh's normals.
  if (!normals.empty()) {
    const std::size_t start = mesh.normals.size();
    mesh.normals.resize(start + 3 * v);
    exchangeCoord(normals.data(), mesh.normals.data() + start, vertexCount, order);
  }
  if (uvs.empty()) {
    // Missing uvs become zeros so that uvs stay at 2 per vertex.
    mesh.uvs.resize(mesh.uvs.size() + 2 * v, 0.0f);
  } else {
    mesh.uvs.insert(mesh.uvs.end(), uvs.begin(), uvs.begin() + 2 * v);
  }
  if (numberEarlier) {
    mesh.indices.resize(base);
    std::iota(mesh.indices.begin(), mesh.indices.end(), 0);
  }
  if (numberNew) {
    for (std::size_t i = 0; i < v; ++i) mesh.indices.push_back(static_cast<int32_t>(base + i));
  }
  // Indices are shifted by base to point at this call's vertices.
  for (std::size_t i = 0; i < k; ++i)
    mesh.indices.push_back(indices[i] + static_cast<int32_t>(base));
}

void MaxAdapter::takeTriangles(const std::u16string& material, int32_t count,
                               std::vector<float>&& positions, std::vector<float>&& normals,
                               std::vector<float>&& uvs) {
  // Sizes must match exactly here, unlike in addTriangles, which accepts longer lists.
  require(count >= 0, "triangle count is negative");
  const std::size_t n = static_cast<std::size_t>(count);
  require(positions.size() == 9 * n && (normals.empty() || normals.size() == 9 * n) &&
              uvs.size() == 6 * n,
          "arrays do not hold the triangle count");
  const bool fresh =
      !materialMeshes.contains(material) || materialMeshes.find(material)->get()->positions.empty();
  // A mesh that already holds vertices gets the arrays appended as copies, in XYZ order.
  if (!fresh) {
    addTriangles(material, count, positions, normals, uvs, XYZ);
    return;
  }
  if (3 * n > kMaxVertices)
    throw std::length_error("mesh has more vertices than int32 indices reach");
  // The arrays are taken over whole: reserving room by the hint first would be wasted.
  Mesh& mesh = collectedMesh(material, false);
  // Moving the arrays replaces any storage an empty existing mesh had.
  mesh.positions = std::move(positions);
  mesh.normals = std::move(normals);
  mesh.uvs = std::move(uvs);
}

void MaxAdapter::endNode() {
  ExportData* model = sync->model();
  // With no collected meshes the node just closes.
  if (!materialMeshes.empty()) {
    // Checked before the scene model changes, so a failed end can be retried without
    // adding anything twice.
    if (!model || !nodeInstances.count(nodeId)) {
      throw std::out_of_range("invalid unordered_map<K, T> key");
    }
    for (const auto& [material, collected] : materialMeshes) {
      try {
        requireFreeMeshName(nodeId, collected->name);
      } catch (...) {
        closeNode();
        throw;
      }
    }
    // Unindexed meshes number their vertices in order. Their index arrays are all made first,
    // at once on fresh memory, and handed over below, so a failure here changes no mesh.
    std::vector<std::vector<int32_t>> numbered(materialMeshes.size());
    FreshSizes<int32_t> wanted;
    std::size_t m = 0;
    // The slot m follows materialMeshes' iteration order, which the handover loop below repeats
    // with nothing changed in between.
    for (const auto& [material, collected] : materialMeshes) {
      if (collected->indices.empty())
        wanted.push_back({&numbered[m], collected->positions.size() / 3});
      ++m;
    }
    resizeFresh(wanted, [&](std::size_t i) {
      std::iota(wanted[i].first->begin(), wanted[i].first->end(), 0);
    });
    auto& made = nodeInstances.at(nodeId);
    m = 0;
    for (const auto& [material, collected] : materialMeshes) {
      Mesh& mesh = *collected;
      // Normals whose count differs from the vertex count are dropped entirely.
      if (mesh.normals.size() / 3 != mesh.positions.size() / 3) mesh.normals.clear();
      if (mesh.indices.empty()) mesh.indices = std::move(numbered[m]);
      ++m;
      // The collected arrays are dropped after this, so they move into the scene model.
      if (model->hasMesh(mesh.name)) {
        sync->updateMesh(mesh.name, std::move(mesh.positions), std::move(mesh.normals),
                         std::move(mesh.uvs), std::move(mesh.extra), std::move(mesh.indices));
      } else {
        model->addMesh(mesh.name, std::move(mesh.positions), std::move(mesh.normals),
                       std::move(mesh.uvs), std::move(mesh.extra), std::move(mesh.indices));
      }
      meshOwners.insert_or_assign(mesh.name, nodeId);
      // Each mesh gets an instance with its material and the node's transform and path.
      Instance* instance = addInstanceWithMaterial(*model, sync->materialVersion(), mesh.name,
                                                   material, nodeTransform, nodePath);
      if (auto kept = tracked(*model, instance); !kept.expired()) made.push_back(std::move(kept));
    }
  }
  closeNode();
}

void MaxAdapter::closeNode() {
  // nodeInstances and meshOwners are kept across nodes.
  materialMeshes.clear();
  nodeId.clear();
  nodePath.clear();
  triangleHint = 0;
}

void MaxAdapter::duplicateNode(const std::u16string& id, const std::u16string& newNodeId,
                               const Transform& transform) {
  // A plain duplicate uses the path "/".
  duplicatePathNode(id, newNodeId, transform, u"/");
}

void MaxAdapter::duplicatePathNode(const std::u16string& id, const std::u16string& newNodeId,
                                   const Transform& transform, const std::u16string& path) {
  // The new id is registered first, even when the source or the model is missing. Inserting before
  // the find keeps the source iterator valid.
  auto& made = nodeInstances[newNodeId];
  auto source = nodeInstances.find(id);
  ExportData* model = sync->model();
  if (source == nodeInstances.end() || !model) return;
  // A copy: duplicating a node onto itself must not see the instances it is adding.
  const std::vector<std::weak_ptr<Instance>> originals = source->second;
  for (const auto& original : originals) {
    const std::shared_ptr<Instance> instance = original.lock();
    // Instances that are gone are skipped.
    if (!instance) continue;
    Instance* copy = sync->duplicateInstance(*instance, transform, path);
    if (auto kept = tracked(*model, copy); !kept.expired()) made.push_back(std::move(kept));
  }
}

void MaxAdapter::deleteNode(const std::u16string& id) {
  auto found = nodeInstances.find(id);
  if (found == nodeInstances.end()) return;
  // Each live instance is marked deleted through the engine; meshOwners keeps the node's mesh
  // names.
  for (const auto& instance : found->second) {
    if (auto alive = instance.lock()) sync->markDeleted(alive.get());
  }
  nodeInstances.erase(found);
}

std::size_t MaxAdapter::nodeInstanceCount(const std::u16string& id) const {
  auto found = nodeInstances.find(id);
  // The count includes weak pointers whose instances are gone.
  return found == nodeInstances.end() ? 0 : found->second.size();
}
