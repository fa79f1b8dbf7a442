/*
 * Implements the bone, blend-shape and frame records that a mesh keeps in lists. Each record
 * writes and reads its fields in one fixed order, compares by exact bytes or bits, sums a wrapping
 * checksum over its fields, and can make an ownCopy that owns all its bytes. A blend shape nests
 * its frames and hands serialize, detach, hash, checksum and copying to them, skipping null frames
 * in all but serialize. Records come from a pool through create(), and ownCopy sets every field of
 * the record it gets.
 */
#include "kv/mesh/MeshRecords.h"

#include <bit>
#include <cstring>

#include "ku/ku.h"
#include "kv/entity/DeltaMath.h"
#include "kv/entity/GeometryArrays.h"
#include "kv/wire/Arrays.h"
#include "kv/wire/Pool.h"
#include "kv/wire/PooledList.h"
#include "kv/wire/Primitives.h"
#include "kv/wire/QuickHash.h"

namespace kv {

namespace {

uint64_t checksumOfText(const std::string& text) { return ku::checksum(text.data(), text.size()); }

// Compares bit patterns, so a NaN equals an identical NaN and 0.0 differs from -0.0, unlike ==.
bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

// --- bone ---

std::shared_ptr<BoneData> BoneData::create() { return createPooled<BoneData>(); }

void BoneData::serialize(std::ostream& out) const {
  writeString(out, path);
  writeValue(out, bindPose);
  writeArray(out, weights);
}

// Reads in the order serialize writes: path, bindPose, weights.
void BoneData::deserialize(std::istream& in) {
  readString(in, path);
  readValue(in, bindPose);
  readArray(in, weights);
}

void BoneData::clear() {
  path.clear();
  bindPose = kIdentity;
  weights.clear();
}

void BoneData::detach() { weights.detach(); }

// The bind pose compares as raw bytes, so matrices that differ only in a zero's sign are unequal.
bool BoneData::operator==(const BoneData& other) const {
  return path == other.path && std::memcmp(&bindPose, &other.bindPose, sizeof bindPose) == 0 &&
         weights == other.weights;
}

// The three parts are added, so the sum wraps on overflow.
uint64_t BoneData::checksum() const {
  return checksumOfText(path) + ku::checksum(&bindPose, sizeof bindPose) + checksumOf(weights);
}

std::shared_ptr<BoneData> BoneData::ownCopy() const {
  std::shared_ptr<BoneData> copy = create();
  copy->path = path;
  copy->bindPose = bindPose;
  copyOwn(copy->weights, weights);
  return copy;
}

// --- blend-shape frame ---

std::shared_ptr<BlendShapeFrameData> BlendShapeFrameData::create() {
  return createPooled<BlendShapeFrameData>();
}

void BlendShapeFrameData::serialize(std::ostream& out) const {
  writeValue(out, weight);
  writeArray(out, points);
  writeArray(out, normals);
  writeArray(out, tangents);
}

void BlendShapeFrameData::deserialize(std::istream& in) {
  readValue(in, weight);
  readArray(in, points);
  readArray(in, normals);
  readArray(in, tangents);
}

void BlendShapeFrameData::clear() {
  weight = 0.0f;
  points.clear();
  normals.clear();
  tangents.clear();
}

void BlendShapeFrameData::detach() {
  points.detach();
  normals.detach();
  tangents.detach();
}

bool BlendShapeFrameData::operator==(const BlendShapeFrameData& other) const {
  return sameBits(weight, other.weight) && points == other.points && normals == other.normals &&
         tangents == other.tangents;
}

// The frame weight is not hashed, while checksum includes it by its bits.
uint64_t BlendShapeFrameData::hash() const {
  return quickHash(points) + quickHash(normals) + quickHash(tangents);
}

uint64_t BlendShapeFrameData::checksum() const {
  return bitsOf(weight) + checksumOf(points) + checksumOf(normals) + checksumOf(tangents);
}

std::shared_ptr<BlendShapeFrameData> BlendShapeFrameData::ownCopy() const {
  std::shared_ptr<BlendShapeFrameData> copy = create();
  copy->weight = weight;
  copyOwn(copy->points, points);
  copyOwn(copy->normals, normals);
  copyOwn(copy->tangents, tangents);
  return copy;
}

// --- blend shape ---

std::shared_ptr<BlendShapeData> BlendShapeData::create() { return createPooled<BlendShapeData>(); }

void BlendShapeData::serialize(std::ostream& out) const {
  writeString(out, name);
  writeValue(out, weight);
  writePooledList(out, frames,
                  [](std::ostream& o, const BlendShapeFrameData& f) { f.serialize(o); });
}

void BlendShapeData::deserialize(std::istream& in) {
  readString(in, name);
  readValue(in, weight);
  readPooledList(in, frames, BlendShapeFrameData::kMinWireBytes,
                 [](std::istream& i, BlendShapeFrameData& f) { f.deserialize(i); });
}

void BlendShapeData::clear() {
  name.clear();
  weight = 0.0f;
  frames.clear();
}

void BlendShapeData::detach() {
  for (const auto& frame : frames) {
    if (frame != nullptr) frame->detach();
  }
}

bool BlendShapeData::operator==(const BlendShapeData& other) const {
  // sameRecords skips null frames, so a list with a null entry equals the same list without it.
  return name == other.name && sameBits(weight, other.weight) && sameRecords(frames, other.frames);
}

// A list holding only null entries counts as having no frames, and setupDataFlags then leaves the
// shapes unsent.
bool BlendShapeData::hasFrames() const {
  for (const auto& frame : frames) {
    if (frame != nullptr) return true;
  }
  return false;
}

// Only frame deltas enter; the shape's name and weight do not.
uint64_t BlendShapeData::hash() const {
  return sumOver(frames, [](const BlendShapeFrameData& f) { return f.hash(); });
}

uint64_t BlendShapeData::checksum() const {
  return checksumOfText(name) + bitsOf(weight) +
         sumOver(frames, [](const BlendShapeFrameData& f) { return f.checksum(); });
}

// Null frames are dropped from the copy.
std::shared_ptr<BlendShapeData> BlendShapeData::ownCopy() const {
  std::shared_ptr<BlendShapeData> copy = create();
  copy->name = name;
  copy->weight = weight;
  for (const auto& frame : frames) {
    if (frame != nullptr) copy->frames.push_back(frame->ownCopy());
  }
  return copy;
}

}  // namespace kv
