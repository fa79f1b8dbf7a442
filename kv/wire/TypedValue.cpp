/*
 * Each setter fills a value through setString, which copies the bytes, and then sets its own type
 * code; values travel as name, type code and blob.
 */
#include "kv/wire/TypedValue.h"

#include <cstring>
#include <utility>

#include "kv/wire/Arrays.h"
#include "kv/wire/Lists.h"
#include "kv/wire/Primitives.h"

namespace kv {

// Name length, type and byte count.
constexpr size_t kMinTypedValueBytes = 12;

void TypedValue::setInt(int32_t value) {
  // setString sets the type to kString, so the type must be overwritten after it.
  setString(&value, sizeof value);
  type = kInt;
}

void TypedValue::setFloat(float value) {
  setString(&value, sizeof value);
  type = kFloat;
}

void TypedValue::setFloat3(const ku::float3& value) {
  // 16 bytes on the wire: the three coordinates and a zero fourth float.
  const float padded[4] = {value.x, value.y, value.z, 0.0f};
  setString(padded, sizeof padded);
  type = kFloat3;
}

void TypedValue::setString(const void* bytes, size_t size) {
  // The block is reused only when it is owned and big enough; a borrowed block belongs to its
  // source, and a smaller one would have to grow.
  if (!data.isBorrowed() && size <= data.capacity()) {
    // Same block: the source may overlap it.
    data.resizeDiscard(size);
    if (size != 0) std::memmove(data.mutableData(), bytes, size);
  } else {
    // A new block, filled before the old one goes, since the source may lie inside it.
    ku::AlignedArray<uint8_t> fresh;
    fresh.resizeDiscard(size);
    if (size != 0) std::memcpy(fresh.mutableData(), bytes, size);
    // The move assignment drops any view, so afterwards the value owns its bytes.
    data = std::move(fresh);
  }
  type = kString;
}

void TypedValue::serialize(std::ostream& out) const {
  writeString(out, name);
  writeI32(out, type);
  writeBlob(out, data);
}

void TypedValue::deserialize(std::istream& in) {
  readString(in, name);
  readValue(in, type);
  readBlob(in, data);
}

void writeTypedValueList(std::ostream& out, const std::vector<TypedValue>& values) {
  writeList(out, values, [](std::ostream& o, const TypedValue& value) { value.serialize(o); });
}

void readTypedValueList(std::istream& in, std::vector<TypedValue>& values) {
  // A minimum of 12 bytes a value lets readList reject a count the remaining bytes cannot hold;
  // 100 values need at least 1200 bytes.
  readList(in, values, kMinTypedValueBytes,
           [](std::istream& i, TypedValue& value) { value.deserialize(i); });
}

}  // namespace kv
