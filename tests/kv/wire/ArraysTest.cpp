// Typed arrays and blobs: wire bytes, the borrowing rule, and reads that must fail without
// allocating or viewing past the end of a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ku/types.h"
#include "kv/wire/Arrays.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

using namespace kvtest;

template <class T>
ku::AlignedArray<T> arrayOf(std::initializer_list<T> values) {
  ku::AlignedArray<T> array;
  array.append(values.begin(), values.size());
  return array;
}

ku::AlignedArray<uint8_t> bytesArray(const std::string& bytes) {
  ku::AlignedArray<uint8_t> array;
  array.append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return array;
}

std::string contents(const ku::AlignedArray<uint8_t>& array) {
  return std::string(reinterpret_cast<const char*>(array.data()), array.size());
}

TEST(WireArray, GoldenBytes) {
  const auto float3s = arrayOf<ku::float3>({{1, 2, 3}, {-1, 0, 0.5f}, {0, 0, 0}});
  const std::string wire = bytesOf([&](std::ostream& out) { kv::writeArray(out, float3s); });
  EXPECT_EQ(wire, hex("03 00 00 00  0000803F 00000040 00004040  000080BF 00000000 0000003F  "
                      "00000000 00000000 00000000"));
  EXPECT_EQ(bytesOf([](std::ostream& out) { kv::writeArray(out, ku::AlignedArray<int32_t>()); }),
            hex("00 00 00 00"));
  // No padding after a typed array, even of bytes.
  EXPECT_EQ(bytesOf([](std::ostream& out) { kv::writeArray(out, bytesArray("abcde")); }),
            hex("05 00 00 00 61 62 63 64 65"));
  const struct {
    std::string bytes, wire;
  } blobs[] = {
      {"", hex("00 00 00 00")},
      {"abcde", hex("05 00 00 00 61 62 63 64 65 00 00 00")},
      {"abcdefgh", hex("08 00 00 00 61 62 63 64 65 66 67 68")},
  };
  for (const auto& b : blobs) {
    EXPECT_EQ(bytesOf([&](std::ostream& out) { kv::writeBlob(out, bytesArray(b.bytes)); }), b.wire);
  }
}

TEST(WireArray, ReadsViewAMemoryStreamAndCopyFromOthers) {
  const auto float3s = arrayOf<ku::float3>({{1, 2, 3}, {4, 5, 6}});
  const std::string wire = bytesOf([&](std::ostream& out) {
    kv::writeArray(out, float3s);
    kv::writeBlob(out, bytesArray("hello"));
    out << "end";
  });
  for (auto kind : kStreamKinds) {
    Input in(kind, wire);
    ku::AlignedArray<ku::float3> points =
        arrayOf<ku::float3>({{9, 9, 9}});  // own storage is given up
    ku::AlignedArray<uint8_t> blob;
    kv::readArray(*in, points);
    kv::readBlob(*in, blob);
    const bool views = kind == StreamKind::Memory;
    EXPECT_EQ(points.isBorrowed(), views) << name(kind);
    EXPECT_EQ(blob.isBorrowed(), views) << name(kind);
    if (views) {
      EXPECT_EQ(reinterpret_cast<const char*>(points.data()), in.block() + 4);
      EXPECT_EQ(reinterpret_cast<const char*>(blob.data()), in.block() + 4 + 24 + 4);
    }
    EXPECT_TRUE(points == float3s) << name(kind);
    EXPECT_EQ(contents(blob), "hello") << name(kind);
    std::string rest;
    *in >> rest;
    EXPECT_EQ(rest, "end") << name(kind) << ": blob padding consumed";
  }
}

TEST(WireArray, OnlyAMemoryStreamItselfIsViewed) {
  struct DerivedStream : ku::MemoryStream {
    using ku::MemoryStream::MemoryStream;
  };
  const std::string wire = hex("02 00 00 00 01 00 00 00 02 00 00 00");
  DerivedStream in(wire.data(), wire.size());
  ku::AlignedArray<int32_t> values;
  kv::readArray(in, values);
  EXPECT_FALSE(values.isBorrowed());
  EXPECT_TRUE(values == arrayOf<int32_t>({1, 2}));
}

TEST(WireArray, ElementsOffTheirAlignmentAreCopied) {
  // A buffer that starts one byte past a 4-byte boundary: viewing the floats there would read
  // them misaligned.
  const std::string wire = hex("00 01 00 00 00 00 00 80 3F");
  ku::MemoryStream in(wire.data() + 1, wire.size() - 1);
  ku::AlignedArray<float> values;
  kv::readArray(in, values);
  EXPECT_FALSE(values.isBorrowed());
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0], 1.0f);
}

// Reads that cannot be satisfied: the array never views past the buffer, never keeps bytes
// that were not read, and nothing is allocated for a count the stream cannot hold (the
// Sanitize build would also stop at an allocation of that size).
TEST(WireArray, CountsBeyondTheStreamFail) {
  const struct {
    const char* what;
    std::string wire;
  } cases[] = {
      {"4 billion float3", hex("00 28 6B EE  00 00 80 3F 00 00 80 3F 00 00 80 3F")},
      {"one element short",
       hex("03 00 00 00  00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 80 3F")},
      {"no count", hex("03 00")},
  };
  for (const auto& c : cases) {
    for (auto kind : kStreamKinds) {
      Input in(kind, c.wire);
      ku::AlignedArray<ku::float3> points;
      EXPECT_EQ(errorOf([&] { kv::readArray(*in, points); }), "Unexpected end of data")
          << c.what << " " << name(kind);
      EXPECT_EQ(points.size(), 0u) << c.what;
      if (kind != StreamKind::ForwardOnly) {
        EXPECT_EQ(points.capacity(), 0u) << c.what << ": nothing allocated";
      }
    }
  }
  // A blob whose padding is missing.
  for (auto kind : kStreamKinds) {
    Input in(kind, hex("05 00 00 00 61 62 63 64 65 00"));
    ku::AlignedArray<uint8_t> blob;
    EXPECT_EQ(errorOf([&] { kv::readBlob(*in, blob); }), "Unexpected end of data") << name(kind);
  }
}

TEST(WireArray, EveryTruncatedArrayFails) {
  const auto values = arrayOf<int32_t>({1, -2, 3});
  const std::string arrayWire = bytesOf([&](std::ostream& out) { kv::writeArray(out, values); });
  const std::string blobWire =
      bytesOf([](std::ostream& out) { kv::writeBlob(out, bytesArray("abcde")); });
  for (auto kind : kStreamKinds) {
    for (size_t length = 0; length < arrayWire.size(); ++length) {
      Input in(kind, arrayWire.substr(0, length));
      ku::AlignedArray<int32_t> back;
      ASSERT_EQ(errorOf([&] { kv::readArray(*in, back); }), "Unexpected end of data")
          << length << " " << name(kind);
      EXPECT_EQ(back.size(), 0u);
    }
    for (size_t length = 0; length < blobWire.size(); ++length) {
      Input in(kind, blobWire.substr(0, length));
      ku::AlignedArray<uint8_t> back;
      ASSERT_EQ(errorOf([&] { kv::readBlob(*in, back); }), "Unexpected end of data")
          << length << " " << name(kind);
    }
  }
}

TEST(WireArray, FailedViewLeavesTheArrayAsItWas) {
  const auto before = arrayOf<int32_t>({5, 6, 7});
  ku::AlignedArray<int32_t> values = arrayOf<int32_t>({5, 6, 7});
  const std::string wire = hex("09 00 00 00 01 00 00 00");
  ku::MemoryStream in(wire.data(), wire.size());
  EXPECT_EQ(errorOf([&] { kv::readArray(in, values); }), "Unexpected end of data");
  EXPECT_FALSE(values.isBorrowed());
  EXPECT_TRUE(values == before);
}

TEST(WireArray, LargeArraysArriveWhole) {
  // Several read chunks of a stream that cannot tell its size, into an array that held a
  // view before.
  const size_t n = 3 * kv::kReadChunkBytes / sizeof(ku::float3) + 5;
  ku::AlignedArray<ku::float3> big;
  big.resizeDiscard(n);
  for (size_t i = 0; i < n; ++i) big.mutableData()[i] = {float(i), -float(i), 0.5f};
  const std::string wire = bytesOf([&](std::ostream& out) { kv::writeArray(out, big); });
  for (auto kind : kStreamKinds) {
    Input in(kind, wire);
    ku::AlignedArray<ku::float3> back(big);  // a view of `big`, dropped by the read
    kv::readArray(*in, back);
    EXPECT_TRUE(back == big) << name(kind);
    EXPECT_NE(back.data(), big.data());
  }
}

TEST(WireArray, WritersRefuseCountsPast32BitsBeforeWritingAnything) {
  uint8_t byte = 0;
  ku::AlignedArray<uint8_t> huge;
  huge.borrow(&byte, size_t(1) << 32);  // never read: the count is refused first
  for (bool blob : {false, true}) {
    std::ostringstream out;
    EXPECT_THROW(blob ? kv::writeBlob(out, huge) : kv::writeArray(out, huge), std::length_error);
    EXPECT_EQ(out.str().size(), 0u);
  }
}

}  // namespace
