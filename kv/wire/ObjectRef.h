// Reference to one object of the renderer's scene, as a delete message names it.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kv {

struct ObjectRef {
  std::string path;
  int32_t id = -1;

  // Wire: `path` as a string, then `id` as int32.
  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);

  friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

// u32 count, then each reference.
void writeObjectRefList(std::ostream& out, const std::vector<ObjectRef>& refs);
void readObjectRefList(std::istream& in, std::vector<ObjectRef>& refs);

}  // namespace kv
