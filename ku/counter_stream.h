// Output stream that stores nothing and counts the bytes written into it, used to learn a
// message's length before sending it.
//
// Every counting buffer's put area is the constructing thread's 4096-byte scratch block,
// shared by all counting streams of that thread (several at once included) and released when
// the thread ends; its contents are never read. So construct, write, flush, read the size and
// destroy a counting stream on one thread, within one call.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>

namespace ku {

class CounterStreamBuf : public std::streambuf {
public:
  // Counter 0; the put area spans the thread's scratch block, obtained on the thread's first
  // construction. Throws std::bad_alloc when that block cannot be obtained.
  CounterStreamBuf();
  ~CounterStreamBuf() override;

  // Bytes that have left the put area at overflows and syncs.
  uint64_t count() const noexcept { return count_; }

protected:
  // Put area full: counts its bytes plus `ch` (not stored), empties it, returns `ch`. With
  // end-of-file counts only the put area's bytes and returns a value other than end-of-file.
  int_type overflow(int_type ch) override;
  // Counts the put area's bytes, empties it, returns 0.
  int sync() override;
  // A write that fits the room left in the put area goes there; a larger one is counted at
  // once without being copied, so a message's large arrays cost their count only.
  std::streamsize xsputn(const char_type* s, std::streamsize n) override;

private:
  void countPutArea();

  uint64_t count_ = 0;
};

class CounterStream : public std::ostream {
public:
  // Throws std::bad_alloc when the thread's scratch block cannot be obtained.
  CounterStream();
  // Neither flushes nor touches the scratch block.
  ~CounterStream() override;

  // Bytes counted so far. Bytes still in the put area are not included: flush first.
  uint64_t size() const noexcept { return buf_.count(); }

private:
  CounterStreamBuf buf_;
};

}  // namespace ku
