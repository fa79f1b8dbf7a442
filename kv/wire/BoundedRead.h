// Bounded reading of peer bytes: the one place where counts and lengths from the wire meet the
// bytes that actually remain.
//
// Every reader of the core goes through here, so that
// - a count is checked against the remaining bytes before anything is allocated or borrowed
//   (items of at least `minItemBytes` each), and a count the stream cannot hold fails at once;
// - a stream that ends early is an error, never a half-filled value: every failure throws
//   std::runtime_error with the text "Unexpected end of data".
//
// The remaining bytes are known exactly for a ku::MemoryStream (or a class derived from it)
// and for seekable streams (string and file streams). For any other stream (an HTTP body) they
// are unknown; then readers grow their targets in steps of at most kReadChunkBytes as the
// bytes arrive, so a false count fails at the end of the stream having allocated in proportion
// to what arrived. A stream that is not good has no bytes left.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>

namespace kv {

inline constexpr const char* kUnexpectedEndOfData = "Unexpected end of data";

// Largest step by which a target grows while the remaining bytes are unknown.
inline constexpr size_t kReadChunkBytes = size_t(1) << 20;

[[noreturn]] void throwUnexpectedEnd();

// Bytes the stream still holds, or nullopt when the stream cannot tell.
std::optional<uint64_t> remainingBytes(std::istream& in);

// Reads exactly `bytes` bytes into `to`, or throws.
void readExact(std::istream& in, void* to, size_t bytes);

// A u32 count read from the wire. `bounded`: the stream held at least count x minItemBytes
// further bytes when it was read, so the target may be sized at once.
struct WireCount {
  uint32_t n = 0;
  bool bounded = false;
};

// Reads a u32 count of items that take at least `minItemBytes` each on the wire and throws
// when the remaining bytes (if known) cannot hold them.
WireCount readCount(std::istream& in, size_t minItemBytes);

// Reads count.n elements of `elementBytes` each into a target: `grow(k)` sizes it to k
// elements, keeping those already read, and returns the address of element 0. A bounded count
// grows it once; otherwise it grows as the bytes arrive, by steps that double from 4 KiB up to
// kReadChunkBytes.
template <class Grow>
void readElements(std::istream& in, const WireCount& count, size_t elementBytes, Grow&& grow) {
  const size_t n = count.n;
  size_t stepBytes = 4096;
  size_t done = 0;
  do {
    const size_t step =
        count.bounded || elementBytes == 0 ? n : std::max<size_t>(1, stepBytes / elementBytes);
    const size_t next = n - done < step ? n : done + step;
    char* base = reinterpret_cast<char*>(grow(next));
    readExact(in, base + done * elementBytes, (next - done) * elementBytes);
    done = next;
    stepBytes = std::min(2 * stepBytes, kReadChunkBytes);
  } while (done < n);
}

}  // namespace kv
