// Input stream over one contiguous block of bytes. Readers take arrays in place from it with
// skip() instead of copying them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>

namespace ku {

class MemoryStream : public std::istream {
public:
  // Reads the `size` bytes at `data`, which must stay valid and unchanged while the stream
  // and any array borrowed from it are used. Nothing is copied. Null data reads as no bytes.
  MemoryStream(const void* data, size_t size);
  ~MemoryStream() override;

  // Returns the address of the next unread byte and moves the read position n bytes forward;
  // the n bytes at that address belong to the stream's block.
  // Fails when the stream is not good or fewer than n bytes remain: then returns nullptr,
  // sets failbit (and eofbit when bytes ran short, as a short read does) and leaves the read
  // position where it was. Callers must check for nullptr before using the address.
  [[nodiscard]] const char* skip(uint64_t n);

private:
  class Buf : public std::streambuf {
  public:
    Buf(const char* data, size_t size);
    // The next unread byte's address, moved n bytes on; nullptr when fewer remain.
    [[nodiscard]] const char* advance(uint64_t n);
  };

  Buf buf_;
};

}  // namespace ku
