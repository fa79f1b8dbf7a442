// The counting stream and the memory stream's in-place skip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "ku/aligned_array.h"
#include "ku/counter_stream.h"
#include "ku/memory_stream.h"

namespace {

// One scenario: a writer, whether to flush before asking for the size, and the byte count
// expected.
struct CountCase {
  const char* what;
  std::function<void(std::ostream&)> write;
  bool flush;
  uint64_t expect;
};

void writeBytes(std::ostream& out, size_t n) {
  const std::string bytes(n, 'x');
  out.write(bytes.data(), std::streamsize(n));
}

TEST(CounterStream, CountsEveryByteOnceAfterAFlush) {
  // The expected counts follow from the writes: the formatted case is 5 for "12345", 3 for "abc",
  // 2 for "-7" and 5000 for the string. The 7 × 1999 = 13993 bytes pass 4096, 8192 and 12288,
  // which gives the three overflows.
  const CountCase cases[] = {
      {"nothing", [](std::ostream&) {}, true, 0},
      {"4096 bytes: the area is full, no overflow yet",
       [](std::ostream& o) { writeBytes(o, 4096); }, true, 4096},
      {"4097 bytes", [](std::ostream& o) { writeBytes(o, 4097); }, true, 4097},
      {"10000 bytes in one write", [](std::ostream& o) { writeBytes(o, 10000); }, true, 10000},
      {"10000 single puts",
       [](std::ostream& o) {
         for (int i = 0; i < 10000; ++i) o.put('y');
       },
       true, 10000},
      {"formatted ints and strings",
       [](std::ostream& o) { o << 12345 << "abc" << -7 << std::string(5000, 'z'); }, true,
       5 + 3 + 2 + 5000},
      {"several writes across three overflows",
       [](std::ostream& o) {
         for (int i = 0; i < 7; ++i) writeBytes(o, 1999);
       },
       true, 7 * 1999},
      {"100 bytes without a flush", [](std::ostream& o) { writeBytes(o, 100); }, false, 0},
      {"4097 bytes without a flush: the overflow counted them",
       [](std::ostream& o) { writeBytes(o, 4097); }, false, 4097},
  };
  for (const CountCase& c : cases) {
    ku::CounterStream stream;
    c.write(stream);
    // The cases without a flush expect only what an overflow already counted: 100 bytes give 0 and
    // 4097 give 4097.
    if (c.flush) stream.flush();
    EXPECT_TRUE(stream.good()) << c.what;
    EXPECT_EQ(stream.size(), c.expect) << c.what;
  }
}

TEST(CounterStream, OverflowAtEndOfFileCountsOnlyThePutArea) {
  // Probe exists only to make the protected overflow callable. Passing eof must count the 3 bytes
  // still pending and return something other than eof; passing a character counts that one byte as
  // well, which brings the total to 4.
  struct Probe : ku::CounterStreamBuf {
    using ku::CounterStreamBuf::overflow;
  } buf;
  buf.sputn("abc", 3);
  EXPECT_NE(buf.overflow(std::char_traits<char>::eof()), std::char_traits<char>::eof());
  EXPECT_EQ(buf.count(), 3u);
  EXPECT_EQ(buf.overflow('q'), 'q');
  EXPECT_EQ(buf.count(), 4u);
}

TEST(CounterStream, StreamsSharingTheThreadBlockCountIndependently) {
  ku::CounterStream a;
  ku::CounterStream b;
  for (int i = 0; i < 30; ++i) {
    writeBytes(a, 1000);
    writeBytes(b, 333);
    // a is flushed at i = 0, 7, 14, 21 and 28 while b never is, so their flushes are out of step
    // and each total must still count only its own bytes: 30 × 1000 and 30 × 333 = 9990.
    if (i % 7 == 0) a.flush();
  }
  a.flush();
  b.flush();
  EXPECT_EQ(a.size(), 30000u);
  EXPECT_EQ(b.size(), 9990u);
}

TEST(CounterStream, ThreadsUseTheirOwnBlocks) {
  // Each thread writes, flushes and ends, releasing its block; a later stream on this thread
  // is unaffected.
  std::vector<std::thread> threads;
  std::vector<uint64_t> sizes(8);
  for (size_t t = 0; t < sizes.size(); ++t) {
    threads.emplace_back([t, &sizes] {
      ku::CounterStream s;
      // Thread t writes (t + 1) × 5000 bytes, so every thread expects a different total.
      for (size_t i = 0; i <= t; ++i) writeBytes(s, 5000);
      s.flush();
      sizes[t] = s.size();
    });
  }
  for (auto& thread : threads) thread.join();
  for (size_t t = 0; t < sizes.size(); ++t) EXPECT_EQ(sizes[t], 5000 * (t + 1)) << t;
  ku::CounterStream here;
  writeBytes(here, 9000);
  here.flush();
  EXPECT_EQ(here.size(), 9000u);
}

class MemoryStreamSkip : public ::testing::Test {
protected:
  // Each byte equals its offset, so any value read gives its position directly.
  void SetUp() override { std::iota(std::begin(bytes), std::end(bytes), uint8_t(0)); }
  uint8_t bytes[64];
};

TEST_F(MemoryStreamSkip, ReturnsTheNextUnreadByteAndMovesPastIt) {
  ku::MemoryStream in(bytes, sizeof bytes);
  char head[4];
  in.read(head, 4);
  EXPECT_EQ(in.skip(0), reinterpret_cast<const char*>(bytes + 4));
  EXPECT_EQ(in.skip(0), reinterpret_cast<const char*>(bytes + 4));  // skip(0) does not move
  // skip returns where the unread bytes began and then moves past n of them, so the next read gets
  // byte 4 + 10 = 14.
  EXPECT_EQ(in.skip(10), reinterpret_cast<const char*>(bytes + 4));
  char next;
  in.read(&next, 1);
  EXPECT_EQ(next, 14);
  // After reading byte 14 the position is 15, and 15 + 49 = 64 reaches the end exactly, so this
  // skip must succeed.
  EXPECT_EQ(in.skip(49), reinterpret_cast<const char*>(bytes + 15));  // exactly to the end
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.skip(0), reinterpret_cast<const char*>(bytes + 64));
  EXPECT_TRUE(in.read(&next, 1).fail());
}

TEST_F(MemoryStreamSkip, PastTheEndFailsAndKeepsThePosition) {
  // 4 + 61 = 65 goes one past the end, and the two huge counts must fail as well, including
  // UINT64_MAX, where 4 + n would wrap in 64 bits.
  for (uint64_t n : {uint64_t(61), uint64_t(1) << 40, UINT64_MAX}) {
    ku::MemoryStream in(bytes, sizeof bytes);
    ASSERT_NE(in.skip(4), nullptr);
    EXPECT_EQ(in.skip(n), nullptr) << n;
    EXPECT_TRUE(in.fail()) << n;
    EXPECT_TRUE(in.eof()) << n;
    EXPECT_EQ(in.skip(0), nullptr) << "a failed stream stays failed";
    in.clear();
    char next;
    in.read(&next, 1);
    // Reading 4 after clear() shows that the failed skip left the position at 4.
    EXPECT_EQ(next, 4) << n;
  }
  ku::MemoryStream empty(nullptr, 0);
  EXPECT_NE(empty.skip(0), nullptr);
  EXPECT_EQ(empty.skip(1), nullptr);
}

TEST_F(MemoryStreamSkip, ArraysBorrowTheStreamBytesInPlace) {
  // The way readers take an array: a 32-bit count, then count elements in place.
  uint8_t message[4 + 5 * 4 + 2];
  const uint32_t count = 5;
  const int32_t values[5] = {10, -20, 30, -40, 50};
  std::memcpy(message, &count, 4);
  std::memcpy(message + 4, values, sizeof values);
  message[24] = 'o';
  message[25] = 'k';

  ku::MemoryStream in(message, sizeof message);
  uint32_t n = 0;
  in.read(reinterpret_cast<char*>(&n), 4);
  // The count is widened to 64 bits before the multiply, so a large count cannot overflow in 32
  // bits.
  const char* at = in.skip(uint64_t(n) * sizeof(int32_t));
  ASSERT_NE(at, nullptr);
  ku::AlignedArray<int32_t> array;
  array.borrow(reinterpret_cast<const int32_t*>(at), n);
  EXPECT_TRUE(array.isBorrowed());
  EXPECT_EQ(array[4], 50);
  char tail[2];
  in.read(tail, 2);
  EXPECT_EQ(std::string(tail, 2), "ok");
  // array[1] stays -20 after the memset, so detach must leave the array holding its own copy
  // rather than a view into message.
  array.detach();  // before the bytes go away
  std::memset(message, 0, sizeof message);
  EXPECT_EQ(array[1], -20);
}

}  // namespace
