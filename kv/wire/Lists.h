// Lists on the wire: a u32 count, then each item in its own encoding.
//
// Reading resizes the target to the count (surplus items destroyed from the end, missing ones
// appended default-constructed) and reads every item in place, in order, so items keep their
// storage from one read to the next. The count is checked against the remaining bytes first
// (items of at least `minItemBytes`); when those are unknown the list grows as items arrive.
// A failure throws std::runtime_error "Unexpected end of data" and leaves the list partly read.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "kv/wire/BoundedRead.h"
#include "kv/wire/Primitives.h"

namespace kv {

// writeItem(out, const T&) writes one item.
template <class T, class WriteItem>
void writeList(std::ostream& out, const std::vector<T>& list, WriteItem&& writeItem) {
  writeU32(out, wireCount(list.size()));
  for (const T& item : list) writeItem(out, item);
}

// readItem(in, T&) reads one item in place.
template <class T, class ReadItem>
void readList(std::istream& in, std::vector<T>& list, size_t minItemBytes, ReadItem&& readItem) {
  const WireCount count = readCount(in, minItemBytes);
  if (count.bounded || count.n <= list.size()) {
    list.resize(count.n);
  }
  for (size_t i = 0; i < count.n; ++i) {
    if (i == list.size()) list.emplace_back();
    readItem(in, list[i]);
  }
}

void writeStringList(std::ostream& out, const std::vector<std::string>& list);
void readStringList(std::istream& in, std::vector<std::string>& list);

}  // namespace kv
