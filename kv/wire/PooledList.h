// Lists of pooled objects on the wire: a u32 count, then each object in its own encoding.
//
// Reading resizes the list to the count as readList does (surplus entries released to their
// pools), then gives every entry a fresh pooled object read in place; the object it replaces
// goes back to its pool only once the new one has been read whole. After a failure the
// entries not yet read may be empty, and writers skip empty entries: the count written is
// that of the objects present, so what is written always reads back.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "kv/wire/Lists.h"

namespace kv {

// writeItem(out, const T&) writes one object.
template <class T, class WriteItem>
void writePooledList(std::ostream& out, const std::vector<std::shared_ptr<T>>& list, WriteItem&& writeItem) {
  size_t present = 0;
  for (const auto& item : list) present += item != nullptr;
  writeU32(out, wireCount(present));
  for (const auto& item : list) {
    if (item != nullptr) writeItem(out, *item);
  }
}

// create() returns a pooled T; readItem(in, T&) reads one object in place.
template <class T, class Create, class ReadItem>
void readPooledList(std::istream& in, std::vector<std::shared_ptr<T>>& list, size_t minItemBytes, Create&& create,
                    ReadItem&& readItem) {
  readList(in, list, minItemBytes, [&](std::istream& i, std::shared_ptr<T>& item) {
    std::shared_ptr<T> fresh = create();
    readItem(i, *fresh);
    item = std::move(fresh);
  });
}

}  // namespace kv
