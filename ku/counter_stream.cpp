/*
 * Counts bytes by letting them land in a per-thread scratch put area and adding its fill to the
 * count at overflow and sync; the area is then emptied and reused, never read.
 */
#include "ku/counter_stream.h"

#include "ku/aligned_vector.h"

namespace ku {
namespace {

constexpr size_t kScratchBytes = 4096;

// Created by the thread's first counting stream, released at thread exit.
char* threadScratchBlock() {
  thread_local AlignedVector<char> block;
  // Sized only once per thread; later streams reuse the same block.
  if (block.size() == 0) block.resize(kScratchBytes);
  return block.data();
}

}  // namespace

CounterStreamBuf::CounterStreamBuf() {
  char* block = threadScratchBlock();
  setp(block, block + kScratchBytes);
}

CounterStreamBuf::~CounterStreamBuf() = default;

void CounterStreamBuf::countPutArea() {
  count_ += uint64_t(pptr() - pbase());
  setp(pbase(), epptr());
}

CounterStreamBuf::int_type CounterStreamBuf::overflow(int_type ch) {
  countPutArea();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  count_ += 1;
  return ch;
}

std::streamsize CounterStreamBuf::xsputn(const char_type* s, std::streamsize n) {
  // Writes larger than the room left are counted without copying, while bytes already in the put
  // area wait for the next sync.
  if (n <= epptr() - pptr()) return std::streambuf::xsputn(s, n);
  count_ += uint64_t(n);
  return n;
}

int CounterStreamBuf::sync() {
  countPutArea();
  return 0;
}

CounterStream::CounterStream() : std::ostream(nullptr) { rdbuf(&buf_); }

CounterStream::~CounterStream() = default;

}  // namespace ku
