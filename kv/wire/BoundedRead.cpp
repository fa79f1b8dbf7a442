/*
 * Implements bounded reading. remainingBytes measures what a stream still holds, readExact fills a
 * buffer or throws, and readCount checks a wire count against the remaining bytes before any
 * caller sizes a target.
 */
#include "kv/wire/BoundedRead.h"

#include <stdexcept>

#include "ku/memory_stream.h"

namespace kv {

void throwUnexpectedEnd() { throw std::runtime_error(kUnexpectedEndOfData); }

std::optional<uint64_t> remainingBytes(std::istream& in) {
  std::streambuf* buf = in.rdbuf();
  // A null buffer, or a stream in a failed or end state, reports zero bytes, so any count of items
  // with a nonzero size then fails.
  if (buf == nullptr || !in.good()) return 0;
  // The memory stream's get area is its whole block, and it cannot seek.
  if (dynamic_cast<ku::MemoryStream*>(&in) != nullptr) return uint64_t(buf->in_avail());
  using pos_type = std::streambuf::pos_type;
  // Seeking to the current position tests whether the stream can seek; the position is restored
  // after the end is measured, so reading resumes where it was.
  const pos_type here = buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (here == pos_type(-1)) return std::nullopt;
  const pos_type end = buf->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  buf->pubseekpos(here, std::ios_base::in);
  if (end == pos_type(-1) || end < here) return std::nullopt;
  return uint64_t(end - here);
}

void readExact(std::istream& in, void* to, size_t bytes) {
  if (bytes == 0) return;
  in.read(static_cast<char*>(to), std::streamsize(bytes));
  // A short read throws rather than leaving the target half filled.
  if (size_t(in.gcount()) != bytes) throwUnexpectedEnd();
}

WireCount readCount(std::istream& in, size_t minItemBytes) {
  WireCount count;
  readExact(in, &count.n, sizeof count.n);
  const std::optional<uint64_t> remaining = remainingBytes(in);
  if (remaining) {
    // A u32 count times an item size below 2^32 cannot overflow 64 bits.
    if (minItemBytes > UINT32_MAX || uint64_t(count.n) * minItemBytes > *remaining)
      throwUnexpectedEnd();
    // When the remaining bytes are unknown the count passes unchecked and stays unbounded.
    count.bounded = true;
  }
  return count;
}

}  // namespace kv
