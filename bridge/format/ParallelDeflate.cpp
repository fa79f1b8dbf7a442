#include "bridge/format/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include <tbb/parallel_for.h>

namespace {

constexpr std::size_t kWindow = 32 * 1024;

struct Chunk {
  std::vector<unsigned char> data;
  uLong crc = 0;
};

// Deflates input[begin, end); every chunk but the last ends on a byte boundary (a sync flush),
// so the chunks' outputs simply follow each other.
void deflateChunk(std::span<const unsigned char> input, std::size_t begin, std::size_t end,
                  Chunk& chunk) {
  z_stream stream{};
  // Raw deflate (negative window bits); memory level 9 as the zip writers use.
  const int init = deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  if (init == Z_MEM_ERROR) throw std::bad_alloc();
  if (init != Z_OK) throw std::runtime_error("deflateInit2 failed");
  struct End {
    z_stream& s;
    ~End() { deflateEnd(&s); }
  } end_{stream};
  if (begin > 0) {
    const std::size_t from = begin > kWindow ? begin - kWindow : 0;
    if (deflateSetDictionary(&stream, input.data() + from, static_cast<uInt>(begin - from)) !=
        Z_OK) {
      throw std::runtime_error("deflateSetDictionary failed");
    }
  }
  const std::size_t size = end - begin;
  // The bound covers a finished stream; a sync flush adds at most its 5-byte empty block.
  chunk.data.resize(deflateBound(&stream, static_cast<uLong>(size)) + 16);
  stream.next_in = const_cast<Bytef*>(input.data() + begin);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = chunk.data.data();
  stream.avail_out = static_cast<uInt>(chunk.data.size());
  const bool last = end == input.size();
  const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0)
    throw std::runtime_error("deflate failed");
  chunk.data.resize(stream.total_out);
  chunk.crc = crc32(0L, input.data() + begin, static_cast<uInt>(size));
}

}  // namespace

DeflatedBytes deflateParallel(std::span<const unsigned char> input) {
  static_assert(kDeflateChunk <= std::numeric_limits<uInt>::max() / 2);
  const std::size_t count =
      std::max<std::size_t>(1, (input.size() + kDeflateChunk - 1) / kDeflateChunk);
  std::vector<Chunk> chunks(count);
  tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
    deflateChunk(input, i * kDeflateChunk, std::min(input.size(), (i + 1) * kDeflateChunk),
                 chunks[i]);
  });
  DeflatedBytes out;
  std::size_t total = 0;
  for (const Chunk& chunk : chunks) total += chunk.data.size();
  out.data.reserve(total);
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::size_t i = 0; i < count; ++i) {
    out.data.insert(out.data.end(), chunks[i].data.begin(), chunks[i].data.end());
    const std::size_t size = std::min(input.size(), (i + 1) * kDeflateChunk) - i * kDeflateChunk;
    crc = crc32_combine(crc, chunks[i].crc, static_cast<z_off_t>(size));
    std::vector<unsigned char>().swap(chunks[i].data);  // keep the peak near one copy
  }
  out.crc = static_cast<std::uint32_t>(crc);
  return out;
}
