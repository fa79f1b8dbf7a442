// Typed arrays and blobs on the wire, over the core's one array type, ku::AlignedArray.
//
// Every bulk array of the core is a ku::AlignedArray: own 64-byte aligned storage, or a view
// of elements it does not own until its first write. The scene-sync operations map onto it:
//   resize -> resizeDiscard        cdata -> data() on a const array (read only, may view)
//   data, end (writable) -> mutableData(), end() on a non-const array (copy on first write)
//   share(source) -> copy construction or assignment (a view of the source's elements)
//   detach, isBorrowed, reserve, shrinkToFit, clear -> the same names
//
// Typed array: u32 element count, then the raw elements, no padding.
// Blob (bytes): u32 byte count n, the n bytes, zero padding to a multiple of 4.
//
// Borrowing rule of the readers: from a stream whose dynamic type is exactly ku::MemoryStream
// the array becomes a view of the stream's bytes (no copy), valid only as long as the
// stream's buffer; detach() copies them out. The wire keeps every field on a 4-byte boundary,
// so a buffer that starts on one yields aligned views; elements that would sit misaligned for
// T are copied instead. From any other stream the elements are copied into own storage.
//
// Readers check the count against the remaining bytes before allocating or borrowing and
// throw std::runtime_error "Unexpected end of data" when the stream ends early; the array is
// then left unchanged (a failed view) or empty (a failed copy), never viewing past the end of
// a buffer and never holding bytes that were not read. Writers throw std::length_error before
// writing anything when the count does not fit in 32 bits.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <typeinfo>

#include "ku/aligned_array.h"
#include "ku/memory_stream.h"
#include "kv/wire/BoundedRead.h"
#include "kv/wire/Primitives.h"

namespace kv {

namespace detail {

// The elements of a count already read, by the borrowing rule.
template <class T>
void readArrayElements(std::istream& in, ku::AlignedArray<T>& array, const WireCount& count) {
  if (typeid(in) == typeid(ku::MemoryStream)) {
    const char* at = static_cast<ku::MemoryStream&>(in).skip(uint64_t(count.n) * sizeof(T));
    if (at == nullptr) throwUnexpectedEnd();
    array.borrow(reinterpret_cast<const T*>(at), count.n);
    if (reinterpret_cast<uintptr_t>(at) % alignof(T) != 0) array.detach();
    return;
  }
  try {
    bool first = true;
    readElements(in, count, sizeof(T), [&](size_t size) {
      // Later chunks keep what was read: reserve keeps the contents, and resizeDiscard within
      // the capacity of an own block moves nothing.
      if (!first) array.reserve(size);
      first = false;
      array.resizeDiscard(size);
      return array.mutableData();
    });
  } catch (...) {
    array.clear();
    throw;
  }
}

}  // namespace detail

template <class T>
void writeArray(std::ostream& out, const ku::AlignedArray<T>& array) {
  writeU32(out, wireCount(array.size()));
  writeBytes(out, array.data(), array.size() * sizeof(T));
}

template <class T>
void readArray(std::istream& in, ku::AlignedArray<T>& array) {
  detail::readArrayElements(in, array, readCount(in, sizeof(T)));
}

inline void writeBlob(std::ostream& out, const ku::AlignedArray<uint8_t>& bytes) {
  writeArray(out, bytes);
  writePadding(out, bytes.size());
}

inline void readBlob(std::istream& in, ku::AlignedArray<uint8_t>& bytes) {
  const WireCount count = readCount(in, 1);
  detail::readArrayElements(in, bytes, count);
  skipPadding(in, count.n);
}

}  // namespace kv
