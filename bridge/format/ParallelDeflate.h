#pragma once
// Deflate at level 9 on every core: the input is cut into fixed chunks that are compressed at
// once, each primed with the 32 KiB of input before it, and joined into one raw deflate stream
// (the method of pigz). The output depends only on the input, never on the thread count, and
// is within a fraction of a percent of a single-threaded stream's size.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Bytes per chunk: large enough that the per-chunk flush marker costs nothing measurable.
inline constexpr std::size_t kDeflateChunk = std::size_t{1} << 20;

struct DeflatedBytes {
  std::vector<unsigned char> data;  // raw deflate stream (no zlib or gzip wrapper)
  std::uint32_t crc = 0;            // CRC-32 of the input, as zip entries record it
};

// Compresses `input` as one raw deflate stream at level 9 and computes its CRC-32. Throws
// std::bad_alloc when memory runs out, std::runtime_error when zlib fails otherwise.
DeflatedBytes deflateParallel(std::span<const unsigned char> input);
