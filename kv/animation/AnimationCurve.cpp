#include "kv/animation/AnimationCurve.h"

#include "ku/ku.h"
#include "kv/wire/Arrays.h"
#include "kv/wire/Pool.h"
#include "kv/wire/Primitives.h"

namespace kv {

namespace {

using Keys = ku::AlignedArray<uint8_t>;

// One row of key operations per data type code.
struct KeyOps {
  size_t (*size)(const Keys&);
  uint8_t* (*at)(Keys&, size_t);
  void (*reserve)(Keys&, size_t);
  void (*reduce)(Keys&, bool);
};

template <class V>
constexpr KeyOps opsOf() {
  return {
      detail::keyCount<V>,
      [](Keys& keys, size_t i) { return reinterpret_cast<uint8_t*>(detail::keyAt<V>(keys, i)); },
      detail::reserveKeys<V>, detail::reduceKeys<V>};
}

constexpr KeyOps kNoKeys = {[](const Keys&) { return size_t(0); },
                            [](Keys&, size_t) -> uint8_t* { return nullptr; }, [](Keys&, size_t) {},
                            [](Keys&, bool) {}};

constexpr KeyOps kKeyOps[7] = {kNoKeys,
                               opsOf<int32_t>(),
                               opsOf<float>(),
                               opsOf<ku::float2>(),
                               opsOf<ku::float3>(),
                               opsOf<ku::float4>(),
                               opsOf<ku::quatf>()};

// Codes from the wire outside the table address no key.
const KeyOps& opsFor(int32_t dataType) {
  return kKeyOps[dataType >= 1 && dataType <= 6 ? dataType : 0];
}

}  // namespace

std::shared_ptr<AnimationCurve> AnimationCurve::create() { return createPooled<AnimationCurve>(); }

size_t AnimationCurve::size() const { return opsFor(dataType).size(keys); }

uint8_t* AnimationCurve::at(size_t i) { return opsFor(dataType).at(keys, i); }

void AnimationCurve::reserve(size_t n) { opsFor(dataType).reserve(keys, n); }

void AnimationCurve::reduce(bool keepTwo) { opsFor(dataType).reduce(keys, keepTwo); }

void AnimationCurve::serialize(std::ostream& out) const {
  writeString(out, name);
  writeBlob(out, keys);
  writeI32(out, dataType);
  writeU32(out, flags);
}

void AnimationCurve::deserialize(std::istream& in) {
  readString(in, name);
  readBlob(in, keys);
  readValue(in, dataType);
  readValue(in, flags);
}

void AnimationCurve::clear() {
  name.clear();
  // Own storage stays for the next keys; a view of a stream is forgotten, so a pooled curve
  // never points into a buffer that may be gone.
  keys.resizeDiscard(0);
  dataType = 0;
  flags = 0;
}

uint64_t AnimationCurve::checksum() const {
  return ku::checksum(name.data(), name.size()) + ku::checksum(keys.data(), keys.size()) + flags +
         uint64_t(int64_t(dataType));
}

}  // namespace kv
