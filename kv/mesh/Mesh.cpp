/*
 * Implements the mesh entity's wire form, delta encoding, merging and interpolation on top of the
 * Transform part, which each method handles first. forEachArray drives most methods by calling one
 * functor per geometry array with that array's presence bit. serialize and hash read meshFlags as
 * they stand, so setupDataFlags, strip or diff must set the bits before a write. strip or diff
 * sets the unchanged bits; merge on the receiving side reads them to refill, from its base, what
 * was left out.
 */
#include "kv/mesh/Mesh.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "ku/ku.h"
#include "kv/entity/DeltaMath.h"
#include "kv/entity/GeometryArrays.h"
#include "kv/wire/Arrays.h"
#include "kv/wire/ChunkedKernels.h"
#include "kv/wire/Pool.h"
#include "kv/wire/PooledList.h"
#include "kv/wire/Primitives.h"
#include "kv/wire/QuickHash.h"

namespace kv {

// Each call passes the same member from every mesh given, so one lambda can read, compare or copy
// parallel arrays. UV set N gets bit kHasUv0 << N; for example, set 3 gets 0x8000000.
template <class Fn, class... Meshes>
void Mesh::forEachArray(Fn&& fn, Meshes&... m) {
  fn(kHasPoints, m.points...);
  fn(kHasNormals, m.normals...);
  fn(kHasTangents, m.tangents...);
  fn(kHasColors, m.colors...);
  fn(kHasVelocities, m.velocities...);
  for (int set = 0; set < 8; ++set) fn(kHasUv0 << set, m.uv(set)...);
  fn(kHasCounts, m.counts...);
  fn(kHasIndices, m.indices...);
  fn(kHasMaterialIds, m.materialIds...);
}

std::shared_ptr<Mesh> Mesh::create() { return createPooled<Mesh>(); }

uint32_t Mesh::getType() const { return kMesh; }

bool Mesh::isGeometry() const { return true; }

// The order here is the wire order and is not forEachArray's order; deserialize must read in
// exactly this order.
void Mesh::serialize(std::ostream& out) const {
  Transform::serialize(out);
  writeU32(out, meshFlags);
  // An unchanged mesh carries only its flags after the transform part; the receiver takes
  // everything else from its base in merge.
  if ((meshFlags & kUnchanged) != 0) return;
  auto has = [this](uint32_t bit) { return (meshFlags & bit) != 0; };
  if (has(kHasRefine)) refineSettings.serialize(out);
  if (has(kHasIndices)) writeArray(out, indices);
  if (has(kHasCounts)) writeArray(out, counts);
  if (has(kHasPoints)) writeArray(out, points);
  if (has(kHasNormals)) writeArray(out, normals);
  if (has(kHasTangents)) writeArray(out, tangents);
  if (has(kHasColors)) writeArray(out, colors);
  if (has(kHasVelocities)) writeArray(out, velocities);
  if (has(kHasMaterialIds)) writeArray(out, materialIds);
  if (has(kHasRootBone)) writeString(out, rootBone);
  if (has(kHasBones))
    writePooledList(out, bones, [](std::ostream& o, const BoneData& b) { b.serialize(o); });
  if (has(kHasBlendShapes)) {
    writePooledList(out, blendShapes,
                    [](std::ostream& o, const BlendShapeData& s) { s.serialize(o); });
  }
  // setupDataFlags sets kHasRefineAgain whenever there are blend shapes, so such a mesh carries
  // the refine block a second time, after the shapes.
  if (has(kHasRefineAgain)) refineSettings.serialize(out);
  if (has(kHasData16)) writeArray(out, data16);
  if (has(kHasBounds)) {
    writeValue(out, bounds.center);
    writeValue(out, bounds.extents);
  }
  // UV sets come last, in set order.
  for (int set = 0; set < 8; ++set) {
    if (has(kHasUv0 << set)) writeArray(out, uv(set));
  }
}

// Mirrors serialize field by field. A field whose bit is clear is not touched, so a reused mesh
// keeps its old value there unless it was cleared first.
void Mesh::deserialize(std::istream& in) {
  Transform::deserialize(in);
  readValue(in, meshFlags);
  if ((meshFlags & kUnchanged) != 0) return;
  auto has = [this](uint32_t bit) { return (meshFlags & bit) != 0; };
  if (has(kHasRefine)) refineSettings.deserialize(in);
  if (has(kHasIndices)) readArray(in, indices);
  if (has(kHasCounts)) readArray(in, counts);
  if (has(kHasPoints)) readArray(in, points);
  if (has(kHasNormals)) readArray(in, normals);
  if (has(kHasTangents)) readArray(in, tangents);
  if (has(kHasColors)) readArray(in, colors);
  if (has(kHasVelocities)) readArray(in, velocities);
  if (has(kHasMaterialIds)) readArray(in, materialIds);
  if (has(kHasRootBone)) readString(in, rootBone);
  if (has(kHasBones)) {
    readPooledList(in, bones, BoneData::kMinWireBytes,
                   [](std::istream& i, BoneData& b) { b.deserialize(i); });
  }
  if (has(kHasBlendShapes)) {
    readPooledList(in, blendShapes, BlendShapeData::kMinWireBytes,
                   [](std::istream& i, BlendShapeData& s) { s.deserialize(i); });
  }
  // A second block overwrites the one read earlier in this call.
  if (has(kHasRefineAgain)) refineSettings.deserialize(in);
  if (has(kHasData16)) readArray(in, data16);
  if (has(kHasBounds)) {
    readValue(in, bounds.center);
    readValue(in, bounds.extents);
  }
  for (int set = 0; set < 8; ++set) {
    if (has(kHasUv0 << set)) readArray(in, uv(set));
  }
  // A bone without a path binds nothing.
  std::erase_if(bones,
                [](const std::shared_ptr<BoneData>& b) { return b == nullptr || b->path.empty(); });
}

// Arrays read from a memory stream may be views of its bytes; detaching gives the mesh its own
// copies so it can outlive the stream. Null records are skipped.
void Mesh::detach() {
  Transform::detach();
  forEachArray([](uint32_t, auto& array) { array.detach(); }, *this);
  data16.detach();
  for (const auto& bone : bones) {
    if (bone != nullptr) bone->detach();
  }
  for (const auto& shape : blendShapes) {
    if (shape != nullptr) shape->detach();
  }
}

// setFlag rewrites only the bits named here, so kUnchanged and kTopologyUnchanged from strip or
// diff survive.
void Mesh::setupDataFlags() {
  Transform::setupDataFlags();
  forEachArray([this](uint32_t bit, const auto& array) { setFlag(meshFlags, bit, !array.empty()); },
               *this);
  // The marker is never turned on here. It keeps its current value while materialIds has elements
  // and is cleared otherwise.
  setFlag(meshFlags, kMaterialMarker, (meshFlags & kMaterialMarker) != 0 && !materialIds.empty());
  setFlag(meshFlags, kHasRootBone, !rootBone.empty());
  setFlag(meshFlags, kHasBones, !bones.empty());
  // Shapes are written when any of them has a frame, not only the first: otherwise the
  // shapes after a frameless first one would never reach the receiver.
  bool anyFrames = false;
  for (const auto& shape : blendShapes)
    anyFrames = anyFrames || (shape != nullptr && shape->hasFrames());
  setFlag(meshFlags, kHasBlendShapes, anyFrames);
  setFlag(meshFlags, kHasRefineAgain, !blendShapes.empty());
  setFlag(meshFlags, kHasData16, !data16.empty());
  // The box is sent when any of its six floats is nonzero. For NaN both comparisons are false, so
  // a box of zeros and NaNs is not written.
  const float box[] = {bounds.center.x,  bounds.center.y,  bounds.center.z,
                       bounds.extents.x, bounds.extents.y, bounds.extents.z};
  bool anyBounds = false;
  for (float b : box) anyBounds = anyBounds || b > 0.0f || b < 0.0f;  // a NaN counts as 0
  setFlag(meshFlags, kHasBounds, anyBounds);
  setFlag(meshFlags, kHasRefine, refineSettings.differsFromDefaults());
}

bool Mesh::isUnchanged() const { return Transform::isUnchanged() && (meshFlags & kUnchanged) != 0; }

bool Mesh::isTopologyUnchanged() const { return (meshFlags & kTopologyUnchanged) != 0; }

// Walks the sixteen arrays of this mesh, a and b in step. The topology bit needs counts, indices
// and materialIds all equal; the unchanged bit needs every array and every record equal.
void Mesh::compare(const Mesh& a, const Mesh& b, bool strip) {
  bool topologyEqual = true;
  bool allEqual = true;
  forEachArray(
      [&](uint32_t bit, auto& mine, const auto& first, const auto& second) {
        const bool topology = bit == kHasCounts || bit == kHasIndices || bit == kHasMaterialIds;
        bool equal;
        // Only counts, indices and materialIds are int32_t arrays, so only they compare exactly;
        // the float arrays go through nearEqualArrays.
        if constexpr (std::is_same_v<std::decay_t<decltype(mine)>, ku::AlignedArray<int32_t>>) {
          equal = first == second;  // same pointer or same bytes
        } else {
          equal = nearEqualArrays(first, second);
        }
        if (topology) topologyEqual = topologyEqual && equal;
        allEqual = allEqual && equal;
        // The clear comes after the comparison, so when this mesh is also `first` the result is
        // already taken. setupDataFlags then drops the emptied array's bit, and merge refills it
        // from the base.
        if (equal && strip) mine.clear();
      },
      *this, a, b);
  // Root bone, bones, blend shapes and data16 are never emptied, but a change in them (a
  // blend-shape weight is the usual one) must not let the mesh count as unchanged.
  allEqual = allEqual && a.refineSettings == b.refineSettings && a.rootBone == b.rootBone &&
             sameRecords(a.bones, b.bones) && sameRecords(a.blendShapes, b.blendShapes) &&
             a.data16 == b.data16;
  setFlag(meshFlags, kTopologyUnchanged, topologyEqual);
  setFlag(meshFlags, kUnchanged, allEqual);
}

// The static_cast does not check its type, so base must be a Mesh. When the Transform part returns
// false, no mesh bits are set.
bool Mesh::strip(const Entity& base) {
  if (!Transform::strip(base)) return false;
  compare(*this, static_cast<const Mesh&>(base), true);
  return true;
}

// Like strip, but compares e1 with e2 and empties nothing; only the two bits on this mesh change.
bool Mesh::diff(const Entity& e1, const Entity& e2) {
  if (!Transform::diff(e1, e2)) return false;
  compare(static_cast<const Mesh&>(e1), static_cast<const Mesh&>(e2), false);
  return true;
}

// A mesh marked unchanged takes every array, its records, its refine block and its box from base.
// Otherwise it takes only the arrays it has left empty, which are the ones strip emptied. These
// are shared, so detach before base is released.
bool Mesh::merge(const Entity& base) {
  if (!Transform::merge(base)) return false;
  const auto& from = static_cast<const Mesh&>(base);
  const bool all = (meshFlags & kUnchanged) != 0;
  forEachArray(
      [all](uint32_t, auto& mine, const auto& theirs) {
        if (all || mine.empty()) share(mine, theirs);
      },
      *this, from);
  if (all) {
    refineSettings = from.refineSettings;
    share(data16, from.data16);
    rootBone = from.rootBone;
    bones = from.bones;
    blendShapes = from.blendShapes;
    bounds = from.bounds;
  }
  return true;
}

// Point and index counts must match so vertices pair one to one. Points, UVs, colors and
// velocities use kv::lerp; normals and tangents use kv::lerpNormalize. The box is then recomputed
// from the blended points.
bool Mesh::lerp(const Entity& e1, const Entity& e2, float t) {
  if (!Transform::lerp(e1, e2, t)) return false;
  const auto& a = static_cast<const Mesh&>(e1);
  const auto& b = static_cast<const Mesh&>(e2);
  if (a.points.size() != b.points.size() || a.indices.size() != b.indices.size()) return false;
  auto linear = [t](auto* to, const auto* x, const auto* y, size_t n) { kv::lerp(to, x, y, n, t); };
  auto unit = [t](auto* to, const auto* x, const auto* y, size_t n) {
    kv::lerpNormalize(to, x, y, n, t);
  };
  blendArray(points, a.points, b.points, linear);
  for (int set = 0; set < 8; ++set) blendArray(uv(set), a.uv(set), b.uv(set), linear);
  blendArray(colors, a.colors, b.colors, linear);
  blendArray(velocities, a.velocities, b.velocities, linear);
  blendArray(normals, a.normals, b.normals, unit);
  blendArray(tangents, a.tangents, b.tangents, unit);
  updateBounds();
  return true;
}

// Example: points with x from -2 to 4 give center.x = (-2 + 4) / 2 = 1 and extents.x = |4 - (-2)|
// / 2 = 3.
void Mesh::updateBounds() {
  ku::float3 lo = {0, 0, 0}, hi = {0, 0, 0};
  kv::minMax(points.data(), points.size(), lo, hi);
  bounds.center = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  bounds.extents = {std::fabs(hi.x - lo.x) * 0.5f, std::fabs(hi.y - lo.y) * 0.5f,
                    std::fabs(hi.z - lo.z) * 0.5f};
}

// The sixteen arrays also release their storage through shrinkToFit, but data16 is only cleared.
// Flags go back to 0, so the mesh no longer counts as unchanged.
void Mesh::clear() {
  Transform::clear();
  meshFlags = 0;
  refineSettings = MeshRefineSettings{};
  forEachArray(
      [](uint32_t, auto& array) {
        array.clear();
        array.shrinkToFit();
      },
      *this);
  rootBone.clear();
  bones.clear();
  blendShapes.clear();
  data16.clear();
  bounds = MeshBounds{};
}

// Per-part hashes are added, so their order does not matter and overflow wraps. A mesh marked
// unchanged writes no mesh fields, so it hashes to 0.
uint64_t Mesh::hash() const {
  // What is hashed is what is written, so the reader's sum equals the writer's.
  if ((meshFlags & kUnchanged) != 0) return 0;
  uint64_t sum = 0;
  forEachArray(
      [&](uint32_t bit, const auto& array) {
        if ((meshFlags & bit) != 0) sum += quickHash(array);
      },
      *this);
  // Each bone adds only the quick hash of its weights; its path and bind pose do not enter.
  if ((meshFlags & kHasBones) != 0) {
    // The reader drops bones without a path.
    sum +=
        sumOver(bones, [](const BoneData& b) { return b.path.empty() ? 0 : quickHash(b.weights); });
  }
  // Each shape adds only its frames' delta hashes; names and weights are not included.
  if ((meshFlags & kHasBlendShapes) != 0) {
    sum += sumOver(blendShapes, [](const BlendShapeData& s) { return s.hash(); });
  }
  return sum;
}

// Unlike hash, this ignores meshFlags: every array, the root bone text and every record count,
// whether or not they would be written. data16 and the box are left out.
uint64_t Mesh::geometryChecksum() const {
  uint64_t sum = refineSettings.checksum();
  forEachArray([&](uint32_t, const auto& array) { sum += checksumOf(array); }, *this);
  sum += ku::checksum(rootBone.data(), rootBone.size());
  sum += sumOver(bones, [](const BoneData& b) { return b.checksum(); });
  sum += sumOver(blendShapes, [](const BlendShapeData& s) { return s.checksum(); });
  return sum;
}

uint64_t Mesh::vertexCount() const { return points.size(); }

// Arrays and data16 are always shared with the original. Records are shared only when detach is
// false; in that case null entries are kept.
std::shared_ptr<Entity> Mesh::clone(bool detach) const {
  std::shared_ptr<Mesh> copy = create();
  copyTransformPart(*copy);
  copy->meshFlags = meshFlags;
  copy->refineSettings = refineSettings;
  forEachArray([](uint32_t, auto& to, const auto& from) { share(to, from); }, *copy, *this);
  share(copy->data16, data16);
  copy->rootBone = rootBone;
  copy->bounds = bounds;
  if (!detach) {
    copy->bones = bones;
    copy->blendShapes = blendShapes;
    return copy;
  }
  // The records are the copy's own, so detaching it changes nothing the original holds.
  for (const auto& bone : bones) {
    if (bone != nullptr) copy->bones.push_back(bone->ownCopy());
  }
  for (const auto& shape : blendShapes) {
    if (shape != nullptr) copy->blendShapes.push_back(shape->ownCopy());
  }
  // This makes the shared arrays the copy's own; the records are already owned.
  copy->detach();
  return copy;
}

}  // namespace kv
