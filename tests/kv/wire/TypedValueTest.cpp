// Typed values: setters, wire form, copies that view, and detaching from a buffer that goes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kv/wire/TypedValue.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

using namespace kvtest;

// Copies the payload bytes out as a string, whether they are owned or borrowed.
std::string bytesOfValue(const kv::TypedValue& value) {
  return std::string(reinterpret_cast<const char*>(value.data.data()), value.data.size());
}

std::string wireOf(const kv::TypedValue& value) {
  return bytesOf([&](std::ostream& out) { value.serialize(out); });
}

// Only the name is set, so the type stays at its default (0, as in the "default" case).
kv::TypedValue named(const char* name) {
  kv::TypedValue value;
  value.name = name;
  return value;
}

// Wire form: the name as a padded string, then a 4-byte type, a 4-byte size and the payload padded
// to four. For "color": 4 + 8 name bytes, type 3, size 0x10 and 16 payload bytes (three floats and
// four zeros) make 36.
TEST(TypedValue, SettersAndWireForm) {
  kv::TypedValue color = named("color");
  color.setFloat3({1, 2, 3});
  kv::TypedValue count = named("n");
  count.setInt(-2);
  kv::TypedValue roughness = named("roughness");
  roughness.setFloat(0.5f);
  kv::TypedValue withNul = named("tex");
  // A length of 4 keeps the NUL in the payload, and 3 leaves it out; on the wire only the size
  // field differs.
  withNul.setString("abc", 4);
  kv::TypedValue withoutNul = named("tex");
  withoutNul.setString("abc", 3);
  const struct {
    const char* what;
    const kv::TypedValue& value;
    int32_t type;
    std::string wire;
  } cases[] = {
      {"float3, padded to 16 bytes: 36 bytes in all", color, 3,
       hex("05000000 636F6C6F 72000000 03000000 10000000 0000803F 00000040 00004040 00000000")},
      {"int", count, 1, hex("01000000 6E000000 01000000 04000000 FEFFFFFF")},
      {"float", roughness, 2,
       hex("09000000 726F7567 686E6573 73000000 02000000 04000000 0000003F")},
      {"text with its NUL", withNul, 6, hex("03000000 74657800 06000000 04000000 61626300")},
      {"text without", withoutNul, 6, hex("03000000 74657800 06000000 03000000 61626300")},
      {"default", kv::TypedValue(), 0, hex("00000000 00000000 00000000")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.type, c.type) << c.what;
    EXPECT_EQ(wireOf(c.value), c.wire) << c.what;
    for (auto kind : kStreamKinds) {
      Input in(kind, c.wire);
      // Starting from a named int shows that deserialize overwrites the name, the type and the
      // bytes.
      kv::TypedValue back = named("previous");
      back.setInt(1);
      back.deserialize(*in);
      EXPECT_TRUE(back == c.value) << c.what << " " << name(kind);
    }
  }
}

TEST(TypedValue, EqualityComparesBytesNotStorage) {
  kv::TypedValue a = named("x"), b = named("x");
  a.setInt(7);
  b.setInt(7);
  EXPECT_TRUE(a == b);
  EXPECT_NE(a.data.data(), b.data.data());
  // The type is compared too, so identical bytes under kFloat are unequal.
  b.type = kv::TypedValue::kFloat;  // same bytes, other type
  EXPECT_FALSE(a == b);
  b = a;
  b.name = "y";
  EXPECT_FALSE(a == b);
  kv::TypedValue longer = a;
  // The first four bytes equal int 7 (07 00 00 00) plus one extra zero, so the differing length
  // alone must make the values unequal.
  longer.setString("\x07\0\0\0\0", 5);
  longer.type = a.type;
  EXPECT_FALSE(a == longer);
}

// The copy constructor borrows the source's bytes, and a setter swaps the view for owned bytes.
TEST(TypedValue, CopiesViewUntilTheyAreWritten) {
  kv::TypedValue source = named("s");
  source.setString("shared bytes", 12);
  kv::TypedValue copy(source);
  EXPECT_TRUE(copy.data.isBorrowed());
  EXPECT_EQ(copy.data.data(), source.data.data());
  copy.setInt(3);  // the view is dropped; the source is untouched
  EXPECT_FALSE(copy.data.isBorrowed());
  EXPECT_EQ(bytesOfValue(source), "shared bytes");
  // From the value's own bytes, overlapping.
  kv::TypedValue self = named("self");
  self.setString("abcdefgh", 8);
  // After shrinkToFit the buffer holds exactly 8 bytes, so the setter reads from the very storage
  // it replaces; the result must still be "cdef".
  self.data.shrinkToFit();
  self.setString(self.data.data() + 2, 4);
  EXPECT_EQ(bytesOfValue(self), "cdef");
  // From the bytes of a value it views.
  kv::TypedValue viewer = source;
  // The viewer borrows source's "shared bytes"; offset 7 starts "bytes", which must be copied out
  // before the view is dropped.
  viewer.setString(viewer.data.data() + 7, 5);
  EXPECT_EQ(bytesOfValue(viewer), "bytes");
}

// Under the Sanitize build this shows that a value read from a memory stream, once detached,
// no longer touches the stream's buffer.
TEST(TypedValue, DetachedValuesOutliveTheBuffer) {
  kv::TypedValue color = named("color");
  color.setFloat3({1, 2, 3});
  std::vector<kv::TypedValue> list{color, named("empty"), named("text")};
  list[2].setString("texture.png", 12);
  const std::string wire = bytesOf([&](std::ostream& out) { kv::writeTypedValueList(out, list); });
  std::vector<kv::TypedValue> back;
  {
    // The block is exactly sized so that AddressSanitizer flags any read past its end.
    auto buffer = std::make_unique<char[]>(wire.size());  // exactly sized, freed below
    std::memcpy(buffer.get(), wire.data(), wire.size());
    ku::MemoryStream in(buffer.get(), wire.size());
    // Values read from a memory stream borrow from the buffer; entry 1 has no payload, so only
    // entries 0 and 2 are checked.
    kv::readTypedValueList(in, back);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(back[0].data.isBorrowed());
    EXPECT_TRUE(back[2].data.isBorrowed());
    // Overwriting the buffer after detach makes any leftover view show up as a mismatch below.
    for (auto& value : back) value.detach();
    std::memset(buffer.get(), 0xAA, wire.size());
  }
  for (const auto& value : back) EXPECT_FALSE(value.data.isBorrowed());
  EXPECT_EQ(back, list);
  EXPECT_EQ(bytesOf([&](std::ostream& out) { kv::writeTypedValueList(out, back); }), wire);
}

// The value read borrows from the wire string, and setInt must allocate instead of writing into
// the string.
TEST(TypedValue, SetterOnAReadValueOwnsNewBytes) {
  kv::TypedValue value = named("v");
  value.setFloat(2.0f);
  const std::string wire = wireOf(value);
  ku::MemoryStream in(wire.data(), wire.size());
  kv::TypedValue read;
  read.deserialize(in);
  ASSERT_TRUE(read.data.isBorrowed());
  read.setInt(9);
  EXPECT_FALSE(read.data.isBorrowed());
  EXPECT_EQ(wire, wireOf(value)) << "the stream's bytes are unchanged";
}

TEST(TypedValue, MovesTakeTheBytesAlong) {
  std::vector<kv::TypedValue> values(1, named("a"));
  values[0].setString("first", 5);
  const uint8_t* bytes = values[0].data.data();
  // Growing the vector moves the elements, and the check shows the payload pointer survives the
  // move.
  for (int i = 0; i < 100; ++i) values.push_back(named("more"));  // reallocates by moving
  EXPECT_EQ(values[0].data.data(), bytes);
  kv::TypedValue taken = std::move(values[0]);
  EXPECT_EQ(taken.data.data(), bytes);
  EXPECT_EQ(bytesOfValue(taken), "first");
}

// Every proper prefix of a list of values fails with the one text, on every stream; under the
// Sanitize build nothing half-read leaks or is read past.
TEST(TypedValue, EveryTruncatedListFails) {
  // Entry 1 ends up with an empty name and no payload, so the list mixes 16-byte, empty and 5-byte
  // payloads.
  std::vector<kv::TypedValue> list(3, named("value"));
  list[0].setFloat3({1, 2, 3});
  list[1].name = "";
  list[2].setString("abcde", 5);
  const std::string wire = bytesOf([&](std::ostream& out) { kv::writeTypedValueList(out, list); });
  for (auto kind : kStreamKinds) {
    // Every length from 0 up to one byte short of the full list is tried.
    for (size_t length = 0; length < wire.size(); ++length) {
      Input in(kind, wire.substr(0, length));
      std::vector<kv::TypedValue> back;
      ASSERT_EQ(errorOf([&] { kv::readTypedValueList(*in, back); }), "Unexpected end of data")
          << "cut at " << length << " on " << name(kind);
      // Whatever entries remain in back hold at most 16 bytes, the largest payload written.
      for (const auto& value : back) EXPECT_LE(value.data.size(), 16u);
    }
  }
}

TEST(TypedValue, ListsReadToTheirCount) {
  for (auto kind : kStreamKinds) {
    std::vector<kv::TypedValue> values(2, named("old"));
    // A count of zero clears the earlier contents.
    Input in(kind, hex("00 00 00 00"));
    kv::readTypedValueList(*in, values);
    EXPECT_TRUE(values.empty()) << name(kind);
    // A count of values the rest of the stream cannot hold (12 bytes at least each).
    std::vector<kv::TypedValue> none;
    // Twelve bytes follow the count, enough for one minimal value but not the 24 that two need.
    Input shortIn(kind, hex("02 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(errorOf([&] { kv::readTypedValueList(*shortIn, none); }), "Unexpected end of data")
        << name(kind);
    // Memory and seekable streams know their remaining size, and the test expects no storage
    // reserved for the impossible count; the size of a forward-only stream is not known ahead, so
    // its capacity is left unchecked.
    if (kind != StreamKind::ForwardOnly) {
      EXPECT_EQ(none.capacity(), 0u);
    }
  }
}

}  // namespace
