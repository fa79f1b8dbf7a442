/*
 * Gives the property info its wire form. serialize and deserialize pass the same nine fields in
 * one fixed order, and detach copies a borrowed data view out of the stream's buffer.
 */
#include "kv/scene/PropertyInfo.h"

#include "kv/wire/Arrays.h"
#include "kv/wire/Primitives.h"

namespace kv {

std::shared_ptr<PropertyInfo> PropertyInfo::create() { return createPooled<PropertyInfo>(); }

std::shared_ptr<PropertyInfo> PropertyInfo::create(std::istream& in) {
  return readPooled<PropertyInfo>(in);
}

void PropertyInfo::serialize(std::ostream& out) const {
  writeI32(out, intA);
  writeI32(out, intB);
  writeString(out, stringB);
  writeString(out, stringA);
  writeValue(out, valueA);
  writeValue(out, valueB);
  writeBlob(out, data);
  writeString(out, stringC);
  writeString(out, stringD);
}

void PropertyInfo::deserialize(std::istream& in) {
  readValue(in, intA);
  readValue(in, intB);
  // stringB is read before stringA, as serialize writes it; changing the order on only one side
  // would swap the two texts.
  readString(in, stringB);
  readString(in, stringA);
  readValue(in, valueA);
  readValue(in, valueB);
  readBlob(in, data);
  readString(in, stringC);
  readString(in, stringD);
}

void PropertyInfo::detach() { data.detach(); }

}  // namespace kv
