#include "ku/memory_stream.h"

namespace ku {

MemoryStream::Buf::Buf(const char* data, size_t size) {
  // Without bytes the stream still gets a real address, so skip() returns null only to fail.
  static const char kNoBytes = 0;
  if (data == nullptr) {
    data = &kNoBytes;
    size = 0;
  }
  // The get area is read only: the standard buffer writes into it only through putback of a
  // different character, which this buffer refuses (pbackfail is not overridden).
  char* begin = const_cast<char*>(data);
  setg(begin, begin, begin + size);
}

const char* MemoryStream::Buf::advance(uint64_t n) {
  // Compared against what remains, never by forming a pointer past the block.
  if (n > uint64_t(egptr() - gptr())) return nullptr;
  const char* at = gptr();
  setg(eback(), gptr() + n, egptr());
  return at;
}

MemoryStream::MemoryStream(const void* data, size_t size)
    : std::istream(nullptr), buf_(static_cast<const char*>(data), size) {
  rdbuf(&buf_);
}

MemoryStream::~MemoryStream() = default;

const char* MemoryStream::skip(uint64_t n) {
  if (!good()) {
    setstate(failbit);
    return nullptr;
  }
  const char* at = buf_.advance(n);
  if (at == nullptr) setstate(failbit | eofbit);
  return at;
}

}  // namespace ku
