// One animated property of an entity: its keys, packed in one byte array in the layout of
// the curve's data type (AnimationKey.h), and the flags that tell the coordinate converters
// how its values follow units and axes.
//
// Key access goes through a fixed table indexed by `dataType`; a code outside 1 to 6 addresses
// no key (size 0, at() null, reserve and reduce do nothing) and is carried unchanged. Typed
// access (CurveKeys<V>) works on curves of its own type; it gives a curve of no type (0) its
// type, and sees no keys on a curve of another type. Only whole keys count: trailing bytes
// short of a key are ignored.
//
// Keys read from a ku::MemoryStream view the stream's buffer; at(), reserve() and reduce()
// copy them first, and detach() copies them without writing.
//
// Wire: name as a string, keys as a blob, int32 dataType, u32 flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "ku/aligned_array.h"
#include "kv/animation/AnimationKey.h"
#include "kv/wire/QuickHash.h"

namespace kv {

class AnimationCurve {
public:
  // Flag bits, read by the converters only.
  static constexpr uint32_t kScaled = 0x1;        // values scale with the unit scale
  static constexpr uint32_t kSpatial = 0x2;       // values follow handedness and up axis
  static constexpr uint32_t kAxisSwapOnly = 0x4;  // with kSpatial: axes swap without sign changes

  static std::shared_ptr<AnimationCurve> create();

  virtual ~AnimationCurve() = default;

  // Whole keys of the curve's type.
  size_t size() const;
  // Key i (unchecked: callers stay below size()); copies viewed keys first.
  uint8_t* at(size_t i);
  // Room for n keys, the keys kept.
  void reserve(size_t n);
  // Drops redundant trailing keys: while at least two keys remain and the one before the
  // last remaining key has the value of the curve's last key (integers exactly, floats
  // within 1e-4 per component, NaN differences counting as equal; times never compared),
  // the last remaining key goes. When one key is left, `keepTwo` appends the original last
  // key after it; otherwise the curve becomes empty. Fewer than two keys: nothing changes.
  // Trailing bytes short of a key are dropped when anything is done.
  void reduce(bool keepTwo);

  void serialize(std::ostream& out) const;
  // A curve read from a ku::MemoryStream views the stream's bytes.
  void deserialize(std::istream& in);
  // Name and keys emptied (an own block kept, a view dropped), dataType and flags 0.
  void clear();
  void detach() { keys.detach(); }
  // The keys' last 8 bytes as a u64.
  uint64_t hash() const { return quickHash(keys); }
  // Sum of the name's and the keys' whole u32 words, the flags and the data type (signed).
  uint64_t checksum() const;

  std::string name;  // e.g. "Transform.rotation"
  ku::AlignedArray<uint8_t> keys;
  int32_t dataType = 0;
  uint32_t flags = 0;
};

namespace detail {

template <class V>
size_t keyCount(const ku::AlignedArray<uint8_t>& keys) {
  return keys.size() / sizeof(AnimationKey<V>);
}

template <class V>
AnimationKey<V>* keyAt(ku::AlignedArray<uint8_t>& keys, size_t i) {
  return reinterpret_cast<AnimationKey<V>*>(keys.mutableData()) + i;
}

template <class V>
void reserveKeys(ku::AlignedArray<uint8_t>& keys, size_t n) {
  if (n > SIZE_MAX / sizeof(AnimationKey<V>)) throw std::bad_alloc();
  keys.reserve(n * sizeof(AnimationKey<V>));
}

template <class V>
void reduceKeys(ku::AlignedArray<uint8_t>& keys, bool keepTwo) {
  using Key = AnimationKey<V>;
  const size_t n = keyCount<V>(keys);
  if (n < 2) return;
  const uint8_t* bytes = keys.mutableData();
  Key last, previous;
  std::memcpy(&last, bytes + (n - 1) * sizeof(Key), sizeof(Key));
  // Each candidate is compared with the last key, not with its neighbour: a slow ramp whose
  // steps are all below the tolerance must not be worn away step by step.
  size_t kept = n;
  for (; kept >= 2; --kept) {
    std::memcpy(&previous, bytes + (kept - 2) * sizeof(Key), sizeof(Key));
    if (!sameKeyValue(previous.value, last.value)) break;
  }
  // Shrinking within the own block keeps the bytes; a partial key goes with the rest.
  keys.resizeDiscard(kept * sizeof(Key));
  if (kept == 1) {
    if (keepTwo) {
      keys.append(reinterpret_cast<const uint8_t*>(&last), sizeof(Key));
    } else {
      keys.clear();
    }
  }
}

}  // namespace detail

// The keys of a curve as keys of value type V (int32_t, float, ku::float2, ku::float3,
// ku::float4 or ku::quatf). Each operation first gives a curve of type 0 the type of V; on a
// curve of another type there are no keys: size 0, at() null, reserve and reduce nothing.
template <class V>
class CurveKeys {
public:
  using Key = AnimationKey<V>;

  explicit CurveKeys(AnimationCurve& curve) : curve_(curve) {}

  size_t size() { return ours() ? detail::keyCount<V>(curve_.keys) : 0; }
  Key* at(size_t i) { return ours() ? detail::keyAt<V>(curve_.keys, i) : nullptr; }
  void reserve(size_t n) {
    if (ours()) detail::reserveKeys<V>(curve_.keys, n);
  }
  void reduce(bool keepTwo) {
    if (ours()) detail::reduceKeys<V>(curve_.keys, keepTwo);
  }

private:
  bool ours() {
    if (curve_.dataType == 0) curve_.dataType = KeyType<V>::code;
    return curve_.dataType == KeyType<V>::code;
  }

  AnimationCurve& curve_;
};

}  // namespace kv
