// Lists of pooled objects on the wire: a u32 count, then each object in its own encoding.
//
// Reading resizes the list to the count (surplus entries go back to their pool) and gives
// every entry, first to last, a fresh pooled object that is read and then stored, releasing
// the one it replaces. The count is checked against the remaining bytes first (objects of at
// least `minItemBytes`). On failure the object being read goes back to its pool, the entries
// before it are read and the ones after it are as before; the error passes on.
//
// Writing skips empty entries: the count is that of the objects written. Hashes and checksums
// skip them too (sumOver).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "kv/wire/Lists.h"
#include "kv/wire/Pool.h"
#include "kv/wire/Primitives.h"

namespace kv {

// writeItem(out, const T&) writes one object.
template <class T, class WriteItem>
void writePooledList(std::ostream& out, const std::vector<std::shared_ptr<T>>& list,
                     WriteItem&& writeItem) {
  size_t present = 0;
  for (const auto& entry : list) present += entry != nullptr;
  writeU32(out, wireCount(present));
  for (const auto& entry : list) {
    if (entry != nullptr) writeItem(out, *entry);
  }
}

// create() returns a fresh pooled T; readItem(in, T&) reads one object in place.
template <class T, class Create, class ReadItem>
void readPooledList(std::istream& in, std::vector<std::shared_ptr<T>>& list, size_t minItemBytes,
                    Create&& create, ReadItem&& readItem) {
  readList(in, list, minItemBytes, [&](std::istream& i, std::shared_ptr<T>& entry) {
    std::shared_ptr<T> fresh = create();
    readItem(i, *fresh);
    entry = std::move(fresh);
  });
}

// The same with T's own pool.
template <class T, class ReadItem>
void readPooledList(std::istream& in, std::vector<std::shared_ptr<T>>& list, size_t minItemBytes,
                    ReadItem&& readItem) {
  readPooledList(
      in, list, minItemBytes, [] { return createPooled<T>(); }, readItem);
}

// The wrapping sum of value(object) over the objects of the list.
template <class T, class Value>
uint64_t sumOver(const std::vector<std::shared_ptr<T>>& list, Value&& value) {
  uint64_t sum = 0;
  for (const auto& entry : list) {
    if (entry != nullptr) sum += value(*entry);
  }
  return sum;
}

}  // namespace kv
