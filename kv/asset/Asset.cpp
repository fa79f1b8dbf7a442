/*
 * Writes, reads and resets the fields every asset shares; the type code is written here, but
 * deserialize starts after it.
 */
#include "kv/asset/Asset.h"

#include "kv/wire/Primitives.h"

namespace kv {

void Asset::serialize(std::ostream& out) const {
  writeU32(out, getType());
  writeString(out, name);
  writeI32(out, id);
}

void Asset::deserialize(std::istream& in) {
  readString(in, name);
  readValue(in, id);
}

void Asset::clear() {
  name.clear();
  id = -1;
}

}  // namespace kv
