#include "kv/wire/Lists.h"

namespace kv {

// The smallest string is its length word.
constexpr size_t kMinStringBytes = 4;

void writeStringList(std::ostream& out, const std::vector<std::string>& list) {
  writeList(out, list, writeString);
}

void readStringList(std::istream& in, std::vector<std::string>& list) {
  readList(in, list, kMinStringBytes, readString);
}

}  // namespace kv
