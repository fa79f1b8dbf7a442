// Padded strings, one-byte fields and the writers' 32-bit limit.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kv/wire/Primitives.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

using namespace kvtest;

// Each case pairs text with its encoding: a 4-byte little-endian byte count, the bytes, then zeros
// up to a multiple of four; for example, "abcde" is 05 00 00 00, five bytes and three zeros, 12 in
// all.
TEST(WireString, PadsToFourBytesAndReadsBack) {
  const struct {
    std::string text;
    std::string wire;
  } cases[] = {
      {"", hex("00 00 00 00")},
      {"a", hex("01 00 00 00 61 00 00 00")},
      {"ab", hex("02 00 00 00 61 62 00 00")},
      {"abc", hex("03 00 00 00 61 62 63 00")},
      {"abcd", hex("04 00 00 00 61 62 63 64")},
      {"abcde", hex("05 00 00 00 61 62 63 64 65 00 00 00")},
      {"abcdefg", hex("07 00 00 00 61 62 63 64 65 66 67 00")},
      {"é", hex("02 00 00 00 C3 A9 00 00")},                               // bytes, not characters
      {"日本語", hex("09 00 00 00 E6 97 A5 E6 9C AC E8 AA 9E 00 00 00")},  // kept as UTF-8
      {std::string("\0x\0", 3), hex("03 00 00 00 00 78 00 00")},           // embedded zeros kept
  };
  for (const auto& c : cases) {
    // Writing is checked once against the exact bytes, and reading is then checked on every stream
    // kind.
    EXPECT_EQ(bytesOf([&](std::ostream& out) { kv::writeString(out, c.text); }), c.wire) << c.text;
    for (auto kind : kStreamKinds) {
      // The appended "tail" must come next, so the reader has to stop exactly after the padding.
      const std::string wire = c.wire + "tail";
      Input in(kind, wire);
      // Non-empty starting text shows that readString replaces the contents rather than appending
      // to them.
      std::string back = "previous contents";
      kv::readString(*in, back);
      EXPECT_EQ(back, c.text) << name(kind);
      char tail[4];
      (*in).read(tail, 4);
      EXPECT_EQ(std::string(tail, 4), "tail") << name(kind) << ": the padding was consumed";
    }
  }
}

// The pad bytes are skipped whatever they hold, so FF EE DD after "a" still reads as "a".
TEST(WireString, PaddingBytesAreNotChecked) {
  std::string text;
  Input in(StreamKind::Memory, hex("01 00 00 00 61 FF EE DD"));
  kv::readString(*in, text);
  EXPECT_EQ(text, "a");
}

// The inputs are: a count cut short, a body cut short, padding one byte short, and a count of
// 0xFFFFFFFF with one byte. Each must throw and leave the text empty, not "previous" and not
// partial.
TEST(WireString, ShortInputLeavesTheStringEmpty) {
  for (const char* wire :
       {"05 00 00", "05 00 00 00 61 62 63", "05 00 00 00 61 62 63 64 65 00 00", "FF FF FF FF 61"}) {
    for (auto kind : kStreamKinds) {
      const std::string bytes = hex(wire);
      Input in(kind, bytes);
      std::string text = "previous";
      EXPECT_EQ(errorOf([&] { kv::readString(*in, text); }), "Unexpected end of data")
          << wire << " " << name(kind);
      EXPECT_EQ(text, "") << wire;
    }
  }
}

TEST(WireBytePadded, OneByteThenThreeZeros) {
  EXPECT_EQ(bytesOf([](std::ostream& out) { kv::writeBytePadded(out, 0xAB); }), hex("AB 00 00 00"));
  Input in(StreamKind::Seekable, hex("07 01 02 03"));
  EXPECT_EQ(kv::readBytePadded(*in), 7);
  Input shortIn(StreamKind::Seekable, hex("07 00 00"));
  EXPECT_EQ(errorOf([&] { kv::readBytePadded(*shortIn); }), "Unexpected end of data");
}

// The largest 32-bit value passes unchanged; from 2^32 up the call throws.
TEST(WireCount, SizesPast32BitsAreRefused) {
  EXPECT_EQ(kv::wireCount(0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_THROW(kv::wireCount(size_t(1) << 32), std::length_error);
}

}  // namespace
