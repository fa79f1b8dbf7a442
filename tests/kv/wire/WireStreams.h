// Byte helpers and the three kinds of input stream the readers meet: a ku::MemoryStream
// (views), a seekable std::istringstream (copies, size known) and a stream that cannot seek,
// as an HTTP body is (copies, size unknown).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <istream>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <streambuf>
#include <string>

#include "ku/memory_stream.h"

namespace kvtest {

// Two hex digits a byte, spaces anywhere: "7E 00 0a", "0000803F" -> the bytes.
inline std::string hex(const char* text) {
  std::string bytes;
  int digits = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (!std::isxdigit(static_cast<unsigned char>(*c))) continue;
    const int value =
        std::isdigit(static_cast<unsigned char>(*c)) ? *c - '0' : (*c | 0x20) - 'a' + 10;
    if (digits++ % 2 == 0) {
      bytes.push_back(char(value << 4));
    } else {
      bytes.back() = char(bytes.back() | value);
    }
  }
  return bytes;
}

// The bytes `write` puts on a stream.
inline std::string bytesOf(const std::function<void(std::ostream&)>& write) {
  std::ostringstream out;
  write(out);
  return out.str();
}

// The text of the std::runtime_error `read` throws; "" when it throws nothing. Other
// exceptions pass through and fail the test.
inline std::string errorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// Hands out its bytes in small pieces and cannot seek.
class ForwardOnlyBuf : public std::streambuf {
public:
  explicit ForwardOnlyBuf(std::string bytes) : bytes_(std::move(bytes)) {}

protected:
  int_type underflow() override {
    if (at_ >= bytes_.size()) return traits_type::eof();
    const size_t piece = std::min<size_t>(7, bytes_.size() - at_);
    char* begin = bytes_.data() + at_;
    setg(begin, begin, begin + piece);
    at_ += piece;
    return traits_type::to_int_type(*begin);
  }

private:
  std::string bytes_;
  size_t at_ = 0;
};

enum class StreamKind { Memory, Seekable, ForwardOnly };
inline const StreamKind kStreamKinds[] = {StreamKind::Memory, StreamKind::Seekable,
                                          StreamKind::ForwardOnly};

inline const char* name(StreamKind kind) {
  return kind == StreamKind::Memory     ? "memory stream"
         : kind == StreamKind::Seekable ? "string stream"
                                        : "forward-only stream";
}

// An input stream of `kind` over a copy of `bytes`. The memory stream reads an exactly sized
// heap block in place, so AddressSanitizer catches a read past its end.
class Input {
public:
  Input(StreamKind kind, const std::string& bytes) : block_(new char[bytes.size()]) {
    std::memcpy(block_.get(), bytes.data(), bytes.size());
    switch (kind) {
      case StreamKind::Memory:
        stream_ = std::make_unique<ku::MemoryStream>(block_.get(), bytes.size());
        break;
      case StreamKind::Seekable: stream_ = std::make_unique<std::istringstream>(bytes); break;
      case StreamKind::ForwardOnly:
        buf_ = std::make_unique<ForwardOnlyBuf>(bytes);
        stream_ = std::make_unique<std::istream>(buf_.get());
        break;
    }
  }
  std::istream& operator*() { return *stream_; }
  // The memory stream's block.
  const char* block() const { return block_.get(); }

private:
  std::unique_ptr<char[]> block_;
  std::unique_ptr<ForwardOnlyBuf> buf_;
  std::unique_ptr<std::istream> stream_;
};

}  // namespace kvtest
