// The stand-in's transfer reader refuses what a renderer could not read: the round-trip tests
// are only as strong as its checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/TransferReader.h"

namespace {

using zelk::standin::ReceivedScene;

// Builds input in the layout the reader expects: ints as four bytes, lowest byte first; strings as
// an int count of UTF-16 units, then two bytes per unit in host order.
struct Bytes {
  std::vector<std::uint8_t> data;
  Bytes& i32(std::int32_t v) {
    // Byte by byte: GCC 12 misreads a 4-byte range insert into an empty vector as an overflow.
    for (int shift = 0; shift < 32; shift += 8)
      data.push_back(static_cast<std::uint8_t>(std::uint32_t(v) >> shift));
    return *this;
  }
  Bytes& str(const std::u16string& s) {
    i32(static_cast<std::int32_t>(s.size()));
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    data.insert(data.end(), p, p + 2 * s.size());
    return *this;
  }
};

// Plays the connection with `stream` and the transfer block with `block`; returns every transfer
// readTransfers reported and, when `acks` is given, how many acknowledgements it sent.
std::vector<ReceivedScene> readAll(const Bytes& stream, const Bytes& block,
                                   std::size_t* acks = nullptr) {
  std::size_t at = 0, sent = 0;
  zelk::standin::TransferPeer peer;
  peer.read = [&](void* dst, std::size_t n) {
    // Comparing against the bytes left, not at + n, keeps the check from overflowing; a short read
    // is how the end of the connection shows.
    if (n > stream.data.size() - at) return false;
    std::memcpy(dst, stream.data.data() + at, n);
    at += n;
    return true;
  };
  peer.acknowledge = [&] { return ++sent, true; };
  peer.openBlock = [&] { return std::span<const std::uint8_t>(block.data); };
  std::vector<ReceivedScene> out;
  zelk::standin::readTransfers(peer, [&](ReceivedScene&& s) { out.push_back(std::move(s)); });
  if (acks) *acks = sent;
  return out;
}

// A transfer of an empty model is the header 11, its info and three zero counts; six
// acknowledgements for two transfers means three each.
TEST(TransferReader, AnEmptyModelTransferIsCompleteAndTheNextHeaderStartsAnother) {
  Bytes stream;
  stream.i32(11).str(u"{}").i32(0).i32(0).i32(0).i32(11).str(u"{}").i32(0).i32(0).i32(0);
  std::size_t acks = 0;
  const auto got = readAll(stream, Bytes{}.i32(0), &acks);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].complete && got[1].complete);
  EXPECT_EQ(acks, 6u);
}

TEST(TransferReader, SectionsThatDoNotMatchTheirAnnouncementAreRefused) {
  // A block holding one material record ("a", "<m/>"), 18 bytes.
  const Bytes block = Bytes{}.str(u"a").str(u"<m/>");
  auto head = [] { return Bytes{}.i32(11).str(u"{}"); };
  struct Case {
    const char* what;
    Bytes stream;
    const char* note;
  };
  // Each stream is one transfer that must end incomplete with exactly this note. For example,
  // announcing 2 materials fails because the block's 18 bytes hold only one record, and one
  // material followed by one instance fails because no bytes are left after that record.
  const Case cases[] = {
      {"not a transfer", Bytes{}.i32(7), "unexpected int 7 where a transfer should begin"},
      {"more materials than the block holds", head().i32(2),
       "material section shorter than announced"},
      {"negative count", head().i32(-1), "negative material count"},
      {"instances past the block", head().i32(1).i32(1), "instance section shorter than announced"},
      {"array past the block", head().i32(0).i32(0).i32(1).str(u"m").i32(5),
       "positions announced beyond the block"},
      {"huge string on the connection", Bytes{}.i32(11).i32(0x7FFFFFFF), "bad string count"},
      {"connection ends mid-mesh", head().i32(0).i32(0).i32(1).str(u"m").i32(3),
       "connection ended"},
  };
  for (const Case& c : cases) {
    const auto got = readAll(c.stream, block);
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_FALSE(got[0].complete) << c.what;
    EXPECT_EQ(got[0].note, c.note) << c.what;
  }
  // With an empty block the reader reports the block as missing, not as short.
  const auto empty = readAll(head().i32(0), Bytes{});
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].note, "transfer block missing");
}

}  // namespace
