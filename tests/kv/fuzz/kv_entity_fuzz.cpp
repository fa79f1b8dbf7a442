// libFuzzer target: the entity and constraint readers over untrusted bytes, on each kind of
// input stream. A reader either fails with one of its fixed texts or yields an object that
// writes and reads back to the same bytes, and that the delta operations, hashes and
// checksums can run on; nothing reads past the input (an exactly sized heap copy, checked by
// AddressSanitizer) or allocates for counts the input cannot hold.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "kv/entity/Constraint.h"
#include "kv/entity/Entity.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

template <class T>
std::string written(const T& object) {
  std::ostringstream out;
  object.serialize(out);
  return out.str();
}

// Reads one object with `create`, then checks that what it writes reads back to the same bytes.
template <class T>
std::shared_ptr<T> readAndRewrite(std::istream& in, std::shared_ptr<T> (*create)(std::istream&)) {
  std::shared_ptr<T> object = create(in);
  object->detach();
  const std::string once = written(*object);
  ku::MemoryStream again(once.data(), once.size());
  if (written(*create(again)) != once) std::abort();
  return object;
}

void exercise(const kv::Entity& read) {
  std::shared_ptr<kv::Entity> copy = read.clone(true);
  copy->strip(read);
  copy->merge(read);
  copy->diff(read, *copy);
  copy->lerp(read, *copy, 0.5f);
  copy->setupDataFlags();
  copy->updateBounds();
  (void)(read.hash() + read.transformChecksum() + read.geometryChecksum() + read.vertexCount());
  (void)written(*copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool constraint = (data[0] & 1) != 0;
  const auto kind = kvtest::kStreamKinds[(data[0] / 2) % 3];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  kvtest::Input input(kind, bytes);  // a memory stream reads an exactly sized block
  try {
    if (constraint) {
      readAndRewrite<kv::Constraint>(*input, kv::Constraint::create);
    } else {
      exercise(*readAndRewrite<kv::Entity>(*input, kv::Entity::create));
    }
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    if (text != "Unexpected end of data" && text != "Entity::create() failed" &&
        text != "Constraint::create() failed") {
      std::abort();
    }
  }
  return 0;
}
