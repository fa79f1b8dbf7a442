// The message family: golden bytes, round trips through every kind of stream, and the
// refusals of truncated or inconsistent bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kv/wire/ControlMessages.h"
#include "kv/wire/Lists.h"
#include "kv/wire/Primitives.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

using namespace kvtest;

// The 20 header bytes of a default message: version 0x7E, session id -1, message id 0 and a zero
// eight-byte timestamp, each little-endian.
const std::string kDefaultHeader =
    hex("7E 00 00 00  FF FF FF FF  00 00 00 00  00 00 00 00 00 00 00 00");

std::string serialized(const kv::Message& message) {
  return bytesOf([&](std::ostream& out) { message.serialize(out); });
}

// The timestamp comes out as bytes 01 to 08 on the wire, showing the little-endian order.
// scenePath is left empty and written as a lone zero count.
kv::FenceMessage beginFence() {
  kv::FenceMessage fence;
  fence.sessionId = 7;
  fence.messageId = 0;
  fence.timestamp = 0x0807060504030201;
  fence.type = kv::FenceMessage::kBegin;
  fence.dccToolName = "Max";
  fence.flag = 1;
  return fence;
}

// refsB stays empty so an empty list sits between two filled ones. The paths include an empty one,
// written as a zero count with no padding, and a nine-byte UTF-8 one padded to twelve.
kv::DeleteMessage someDeletes() {
  kv::DeleteMessage message;
  message.sessionId = 3;
  message.messageId = 9;
  message.refsA = {{"/a", 1}, {"", -1}};
  message.refsC = {{"Wörld/ÿ", 0x7fffffff}};
  return message;
}

// The text list holds an empty string, multibyte UTF-8, and an embedded NUL that the explicit
// ten-byte length keeps.
kv::ResponseMessage someResponse() {
  kv::ResponseMessage response;
  response.messageId = -5;
  response.timestamp = ~uint64_t(0);
  response.text = {"OK", "", "naïve ✓ text", std::string("nul\0inside", 10)};
  return response;
}

// Header-only: the base's bytes.
struct HeaderOnly : kv::Message {};

// Strings are a byte count, then bytes zero-padded to four; lists are a count, then items; a ref
// is its path string then its int. The fence's flag takes one byte plus three padding bytes.
TEST(Message, GoldenBytes) {
  kv::QueryMessage statusQuery;
  statusQuery.sessionId = 0x01020304;
  statusQuery.messageId = 2;
  statusQuery.queryType = kv::QueryMessage::kStatus;
  kv::ResponseMessage ok;
  ok.text = {"OK"};
  HeaderOnly header;
  header.sessionId = 0x11223344;
  header.messageId = -2;
  header.timestamp = 0x0102030405060708;
  const struct {
    const char* what;
    std::string bytes, expected;
  } cases[] = {
      {"header", serialized(header),
       hex("7E 00 00 00  44 33 22 11  FE FF FF FF  08 07 06 05 04 03 02 01")},
      {"default query: 24 bytes", serialized(kv::QueryMessage()),
       kDefaultHeader + hex("00 00 00 00")},
      {"status query", serialized(statusQuery),
       hex("7E 00 00 00  04 03 02 01  02 00 00 00  00 00 00 00 00 00 00 00  06 00 00 00")},
      {"default delete: three empty lists", serialized(kv::DeleteMessage()),
       kDefaultHeader + hex("00 00 00 00 00 00 00 00 00 00 00 00")},
      {"deletes", serialized(someDeletes()),
       hex("7E 00 00 00  03 00 00 00  09 00 00 00  00 00 00 00 00 00 00 00 "
           "02 00 00 00  02 00 00 00 2F 61 00 00 01 00 00 00  00 00 00 00 FF FF FF FF "
           "00 00 00 00 "
           "01 00 00 00  09 00 00 00 57 C3 B6 72 6C 64 2F C3 BF 00 00 00 FF FF FF 7F")},
      {"default fence", serialized(kv::FenceMessage()),
       kDefaultHeader + hex("00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00")},
      {"begin fence of the worked example", serialized(beginFence()),
       hex("7E 00 00 00 07 00 00 00 00 00 00 00 01 02 03 04 05 06 07 08 "
           "01 00 00 00 03 00 00 00 4D 61 78 00 00 00 00 00 01 00 00 00")},
      {"default response: 24 bytes", serialized(kv::ResponseMessage()),
       kDefaultHeader + hex("00 00 00 00")},
      {"response OK: 32 bytes", serialized(ok),
       kDefaultHeader + hex("01 00 00 00  02 00 00 00 4F 4B 00 00")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
}

// Serializes once, then for each stream kind reads into a default M and compares with same. It
// also checks the stream is at its end and that writing the copy reproduces the original bytes.
template <class M>
void expectRoundTrip(const M& message, bool (*same)(const M&, const M&)) {
  const std::string bytes = serialized(message);
  for (auto kind : kStreamKinds) {
    Input in(kind, bytes);
    M back;
    back.deserialize(*in);
    EXPECT_TRUE(same(message, back)) << name(kind);
    EXPECT_EQ((*in).peek(), std::char_traits<char>::eof()) << name(kind) << ": every byte read";
    EXPECT_EQ(serialized(back), bytes) << name(kind);
  }
}

// Compares the four header fields every message carries.
bool sameHeader(const kv::Message& a, const kv::Message& b) {
  return a.protocolVersion == b.protocolVersion && a.sessionId == b.sessionId &&
         a.messageId == b.messageId && a.timestamp == b.timestamp;
}

TEST(Message, RoundTripThroughEveryStream) {
  expectRoundTrip<kv::FenceMessage>(beginFence(), [](auto& a, auto& b) {
    return sameHeader(a, b) && a.type == b.type && a.dccToolName == b.dccToolName &&
           a.scenePath == b.scenePath && a.flag == b.flag;
  });
  kv::FenceMessage end;
  end.type = kv::FenceMessage::kEnd;
  // A path with non-ASCII bytes and a space, and flag 255, the largest value its single byte
  // holds.
  end.scenePath = "/scènes/a b.zelkmesh";
  end.flag = 255;
  expectRoundTrip<kv::FenceMessage>(end, [](auto& a, auto& b) {
    return sameHeader(a, b) && a.type == b.type && a.scenePath == b.scenePath && a.flag == b.flag;
  });
  expectRoundTrip<kv::DeleteMessage>(someDeletes(), [](auto& a, auto& b) {
    return sameHeader(a, b) && a.refsA == b.refsA && a.refsB == b.refsB && a.refsC == b.refsC;
  });
  expectRoundTrip<kv::ResponseMessage>(
      someResponse(), [](auto& a, auto& b) { return sameHeader(a, b) && a.text == b.text; });
  kv::QueryMessage query;
  // A negative query type must survive the round trip unchanged.
  query.queryType = -1;
  expectRoundTrip<kv::QueryMessage>(
      query, [](auto& a, auto& b) { return sameHeader(a, b) && a.queryType == b.queryType; });
}

// Garbage in the three padding bytes after the flag is ignored on read and written back as zeros.
TEST(Message, FencePaddingIsIgnoredWhenRead) {
  std::string bytes = serialized(beginFence());
  bytes[bytes.size() - 3] = 'x';
  bytes.back() = char(0xFF);
  kv::FenceMessage fence;
  Input in(StreamKind::Seekable, bytes);
  fence.deserialize(*in);
  EXPECT_EQ(fence.flag, 1);
  EXPECT_EQ(serialized(fence), serialized(beginFence()));
}

// Reading sets each list to exactly the count on the wire, whether it grows, shrinks or empties,
// instead of appending to what the target held.
TEST(Message, ReadingOverwritesListsToTheirCount) {
  kv::DeleteMessage target = someDeletes();
  target.refsB = {{"x", 1}, {"y", 2}, {"z", 3}, {"w", 4}, {"v", 5}};
  kv::DeleteMessage source;
  source.refsA = {};                      // two refs become none
  source.refsB = {{"p", 10}, {"q", 11}};  // five become exactly two
  source.refsC = {{"r", 12}, {"s", 13}};  // one becomes two
  for (auto kind : kStreamKinds) {
    const std::string bytes = serialized(source);
    Input in(kind, bytes);
    kv::DeleteMessage read = target;
    read.deserialize(*in);
    EXPECT_EQ(read.refsA, source.refsA) << name(kind);
    EXPECT_EQ(read.refsB, source.refsB) << name(kind);
    EXPECT_EQ(read.refsC, source.refsC) << name(kind);
  }
}

// Neighbouring versions, zero, and 0x7E in the high byte instead of the low one are all refused,
// so byte order matters.
TEST(Message, OtherProtocolVersionsAreRefusedAfterFourBytes) {
  for (uint32_t version : {125u, 127u, 0u, 0x7E000000u}) {
    std::string bytes = serialized(someResponse());
    std::memcpy(bytes.data(), &version, 4);
    for (auto kind : kStreamKinds) {
      Input in(kind, bytes);
      kv::ResponseMessage response;
      response.sessionId = 42;
      response.text = {"kept"};
      EXPECT_EQ(errorOf([&] { response.deserialize(*in); }), "Protocol version doesn't match")
          << version;
      // The read version is stored before the refusal, but no later field is touched.
      EXPECT_EQ(response.protocolVersion, int32_t(version));
      EXPECT_EQ(response.sessionId, 42);
      EXPECT_EQ(response.text, std::vector<std::string>{"kept"});
      char next;
      (*in).read(&next, 1);
      // The stream sits at byte 4, so nothing past the version was consumed.
      EXPECT_EQ(next, bytes[4]) << name(kind) << ": nothing read after the version";
    }
  }
}

// Every proper prefix of a valid body is refused with the one text, whatever stream it comes
// on (under the Sanitize build this also shows that nothing half-read leaks or is read past).
TEST(Message, EveryTruncatedBodyFails) {
  kv::ResponseMessage big;
  big.text = {"first", std::string(3000, 'x'), "",
              "last"};  // longer than a forward-only chunk of the string stream
  const struct {
    const char* what;
    std::string bytes;
    std::function<void(std::istream&)> read;
  } cases[] = {
      {"fence", serialized(beginFence()),
       [](std::istream& in) { kv::FenceMessage().deserialize(in); }},
      {"delete", serialized(someDeletes()),
       [](std::istream& in) { kv::DeleteMessage().deserialize(in); }},
      {"query", serialized(kv::QueryMessage()),
       [](std::istream& in) { kv::QueryMessage().deserialize(in); }},
      {"response", serialized(someResponse()),
       [](std::istream& in) { kv::ResponseMessage().deserialize(in); }},
      {"large response", serialized(big),
       [](std::istream& in) { kv::ResponseMessage().deserialize(in); }},
  };
  // Each stream kind sees every cut length of each body, then the whole body.
  for (const auto& c : cases) {
    for (auto kind : kStreamKinds) {
      for (size_t length = 0; length < c.bytes.size(); ++length) {
        const std::string prefix = c.bytes.substr(0, length);
        Input in(kind, prefix);
        ASSERT_EQ(errorOf([&] { c.read(*in); }), "Unexpected end of data")
            << c.what << " cut at " << length << " on " << name(kind);
      }
      Input in(kind, c.bytes);
      // The full body must read without error, so each failure above comes from the cut, not from
      // the data.
      EXPECT_EQ(errorOf([&] { c.read(*in); }), "") << c.what;
    }
  }
}

TEST(Message, CountsBeyondTheBodyFailBeforeAllocating) {
  // A string list claiming 4 billion strings, and one string claiming 4 GiB, each followed by a
  // few bytes only.
  const std::string manyStrings = kDefaultHeader + hex("00 00 00 F0  01 00 00 00 41 00 00 00");
  // One string whose byte count is 0xFFFFFFF0, with four bytes behind it.
  const std::string hugeString = kDefaultHeader + hex("01 00 00 00  F0 FF FF FF 41 42 43 44");
  for (const std::string& bytes : {manyStrings, hugeString}) {
    for (auto kind : kStreamKinds) {
      Input in(kind, bytes);
      kv::ResponseMessage response;
      EXPECT_EQ(errorOf([&] { response.deserialize(*in); }), "Unexpected end of data")
          << name(kind);
      // Streams that know their size refuse the count before growing anything: no storage for the
      // huge list, and a single slot for the list holding the huge string.
      if (kind != StreamKind::ForwardOnly) {
        EXPECT_EQ(response.text.capacity(), bytes == manyStrings ? 0u : 1u) << name(kind);
      } else {
        EXPECT_LE(response.text.capacity(), 2u) << "grown only as strings arrived";
      }
    }
  }
}

}  // namespace
