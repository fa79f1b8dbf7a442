/*
 * Encodes an object reference as a padded path string and an int32 id, and feeds that encoding to
 * the generic list helpers.
 */
#include "kv/wire/ObjectRef.h"

#include "kv/wire/Lists.h"
#include "kv/wire/Primitives.h"

namespace kv {

// An empty path and the id.
constexpr size_t kMinObjectRefBytes = 8;

void ObjectRef::serialize(std::ostream& out) const {
  writeString(out, path);
  writeI32(out, id);
}

void ObjectRef::deserialize(std::istream& in) {
  readString(in, path);
  readValue(in, id);
}

void writeObjectRefList(std::ostream& out, const std::vector<ObjectRef>& refs) {
  writeList(out, refs, [](std::ostream& o, const ObjectRef& ref) { ref.serialize(o); });
}

void readObjectRefList(std::istream& in, std::vector<ObjectRef>& refs) {
  // The 8-byte minimum lets a count that needs more bytes than remain fail before the list grows.
  readList(in, refs, kMinObjectRefBytes,
           [](std::istream& i, ObjectRef& ref) { ref.deserialize(i); });
}

}  // namespace kv
