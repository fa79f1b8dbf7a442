/*
 * Serializes a pooled instance info as two path strings then the matrix array; deserialize must
 * read those three fields in the same order that serialize writes them.
 */
#include "kv/scene/InstanceInfo.h"

#include "kv/wire/Arrays.h"
#include "kv/wire/Pool.h"
#include "kv/wire/Primitives.h"

namespace kv {

std::shared_ptr<InstanceInfo> InstanceInfo::create() { return createPooled<InstanceInfo>(); }

std::shared_ptr<InstanceInfo> InstanceInfo::create(std::istream& in) {
  return readPooled<InstanceInfo>(in);
}

void InstanceInfo::serialize(std::ostream& out) const {
  writeString(out, path);
  writeString(out, parentPath);
  writeArray(out, transforms);
}

void InstanceInfo::deserialize(std::istream& in) {
  readString(in, path);
  readString(in, parentPath);
  // From a ku::MemoryStream the matrices stay a view of the stream's bytes, so detach() must run
  // before that buffer goes.
  readArray(in, transforms);
}

void InstanceInfo::clear() {
  path.clear();
  parentPath.clear();
  transforms.resizeDiscard(0);  // own storage kept for the next user, a view forgotten
}

void InstanceInfo::detach() { transforms.detach(); }

}  // namespace kv
