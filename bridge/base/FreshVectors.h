#pragma once
// Sizing several large vectors at once on fresh memory.
#include <cstddef>
#include <utility>
#include <vector>

#include "bridge/base/ParallelRange.h"
#include "platform/FreshPages.h"

// Vectors to size: each with the count it should hold.
template <class T>
using FreshSizes = std::vector<std::pair<std::vector<T>*, std::size_t>>;

// Resizes each vector to its count, new elements value-initialised as by std::vector::resize,
// then calls fill(i) for the i-th vector. All the room is reserved first, on the calling
// thread, and asked for as huge pages before anything writes it; then each vector's new pages
// are mapped, zeroed and filled, the vectors spread over the workers when they hold 2 MiB or
// more in all (smaller ones stay on the calling thread, where handing out work costs more).
// Throws what reserve throws, every size unchanged (a vector reserved before the throw keeps
// its room); an exception from `fill` reaches the caller.
template <class T, class Fill>
void resizeFresh(const FreshSizes<T>& wanted, const Fill& fill) {
  std::vector<platform::ByteRange> room(wanted.size());
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const auto& [values, count] = wanted[i];
    values->reserve(count);
    if (count > values->size()) {
      room[i] = {reinterpret_cast<std::byte*>(values->data() + values->size()),
                 (count - values->size()) * sizeof(T)};
      bytes += room[i].size;
    }
  }
  const bool large = bytes >= (std::size_t{1} << 21);
  if (large) platform::adviseHugePages(room);
  // Within the reserved room resize neither allocates nor throws.
  forEachRange(
      wanted.size(), large ? 2 : wanted.size() + 1,
      [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
          if (large) platform::populatePages(room[i]);
          wanted[i].first->resize(wanted[i].second);
          fill(i);
        }
      },
      1);
}

template <class T>
void resizeFresh(const FreshSizes<T>& wanted) {
  resizeFresh(wanted, [](std::size_t) {});
}
