// Chunked parallel deflate: one valid raw stream whatever the size and content, the whole
// input's CRC, and chunks primed with the data before them (no loss against one stream).
#include "bridge/format/ParallelDeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> inflateRaw(const std::vector<unsigned char>& deflated,
                                      std::size_t expectedSize) {
  std::vector<unsigned char> out(expectedSize + 1);  // one spare byte shows output that runs on
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
  stream.next_in = const_cast<Bytef*>(deflated.data());
  stream.avail_in = static_cast<uInt>(deflated.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);  // the last chunk ends the stream
  EXPECT_EQ(stream.avail_in, 0u);                       // and nothing follows it
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

std::size_t singleStreamSize(const std::vector<unsigned char>& input) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(input.size())));
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  const std::size_t size = stream.total_out;
  deflateEnd(&stream);
  return size;
}

enum class Content { Random, Repeating };

std::vector<unsigned char> makeInput(std::size_t size, Content content) {
  std::mt19937 random(11);
  std::vector<unsigned char> block(content == Content::Random ? size : 20000);
  for (auto& byte : block) byte = static_cast<unsigned char>(random());
  std::vector<unsigned char> input(size);
  for (std::size_t i = 0; i < size; ++i) input[i] = block[i % block.size()];
  return input;
}

TEST(ParallelDeflate, RoundTripsWithTheWholeInputsCrcAtEveryChunkBoundary) {
  const std::size_t sizes[] = {
      0, 1, kDeflateChunk - 1, kDeflateChunk, kDeflateChunk + 1, 3 * kDeflateChunk + 17};
  for (const Content content : {Content::Random, Content::Repeating}) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(std::to_string(size) + (content == Content::Random ? " random" : " repeating"));
      const auto input = makeInput(size, content);
      const DeflatedBytes deflated = deflateParallel(input);
      EXPECT_EQ(inflateRaw(deflated.data, size), input);
      EXPECT_EQ(deflated.crc,
                crc32(crc32(0, Z_NULL, 0), input.data(), static_cast<uInt>(input.size())));
      EXPECT_EQ(deflateParallel(input).data, deflated.data);  // independent of thread scheduling
    }
  }
}

TEST(ParallelDeflate, ChunksReachBackIntoTheDataBeforeThem) {
  // A 20000-byte random block repeated: every chunk starts inside a repeat of a block that only
  // the previous chunk holds. Unprimed chunks would spell it out again, 20000 bytes each.
  const auto input = makeInput(4 * kDeflateChunk, Content::Repeating);
  EXPECT_LE(deflateParallel(input).data.size(), singleStreamSize(input) + 4 * 64);
}

}  // namespace
