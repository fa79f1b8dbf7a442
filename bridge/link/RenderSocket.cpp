#include "bridge/link/RenderSocket.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bridge/link/LinkTiming.h"
#include "bridge/link/RenderBlocks.h"
#include "bridge/link/ZelkLinkState.h"
#include "platform/TextCodec.h"

static_assert(std::endian::native == std::endian::little,
              "the command wire is little-endian and is written from memory as it stands");

RenderSocket::RenderSocket() : ioTimeout_(zelk::linkTimeouts().reply) {}

RenderSocket::~RenderSocket() { close(); }

RenderSocket& RenderSocket::instance() {
  static RenderSocket client;
  return client;
}

bool RenderSocket::connect(std::uint16_t port) {
  // A new connection never leaks the old one: the renderer sees it end as on DisConnect.
  close();
  if (port != 0xFFFF)
    conn_ = platform::TcpConnection::connectTo(kHost, port, zelk::linkTimeouts().connect);
  if (!conn_.valid()) {
    fail();
    return false;
  }
  open_ = true;
  connectionId_ = ++connectionsMade_;
  ioTimeout_ = zelk::linkTimeouts().reply;
  return true;
}

void RenderSocket::close() {
  open_ = false;
  endConnection();
}

void RenderSocket::fail() {
  endConnection();
  readRenderPort(zelkLinkState());
  open_ = false;
}

void RenderSocket::endConnection() {
  if (!conn_.valid()) return;
  conn_.close();
  if (endListener_ != nullptr) endListener_(connectionId_);
}

void RenderSocket::sendOrFail(const void* data, std::size_t size) {
  if (!conn_.valid()) return;
  if (conn_.sendAll(data, size, ioTimeout_) == platform::IoResult::Ok)
    open_ = true;
  else
    fail();
}

void RenderSocket::sendInt(std::int32_t value) { sendOrFail(&value, sizeof value); }

void RenderSocket::sendString(const std::u16string& text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    // Its count cannot be written: sending anything would leave the stream out of step.
    if (conn_.valid()) fail();
    return;
  }
  const auto count = static_cast<std::int32_t>(text.size());
  sendInt(count);
  if (count > 0) sendOrFail(text.data(), text.size() * sizeof(char16_t));
}

void RenderSocket::sendBytes(const void* data, std::size_t size) { sendOrFail(data, size); }

std::optional<std::int32_t> RenderSocket::receiveInt() {
  std::int32_t value = 0;
  if (conn_.receiveExact(&value, sizeof value, ioTimeout_) != platform::IoResult::Ok)
    return std::nullopt;
  return value;
}

bool RenderSocket::receiveAcknowledgement() {
  if (!conn_.valid()) return false;
  std::uint8_t ack[4];
  if (conn_.receiveExact(ack, sizeof ack, zelk::linkTimeouts().acknowledgement) ==
      platform::IoResult::Ok)
    return true;
  fail();
  return false;
}

std::u16string RenderSocket::receiveString() {
  // The count and the text are one reply: all of it arrives within one time-out, however
  // slowly the renderer sends it.
  const auto deadline = std::chrono::steady_clock::now() + ioTimeout_;
  std::int32_t n = 0;
  if (conn_.receiveExact(&n, sizeof n, deadline) != platform::IoResult::Ok || n <= 0 ||
      n > kMaxStringReplyBytes)
    return {};
  // Grown as bytes arrive, so an announced length costs nothing until it is really sent. A
  // text cut short is no answer: its missing end may change what it means.
  constexpr std::size_t kChunk = 64 * 1024;
  std::vector<std::uint8_t> bytes;
  for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
    const std::size_t want = std::min(left, kChunk);
    const std::size_t at = bytes.size();
    bytes.resize(at + want);
    if (conn_.receiveExact(bytes.data() + at, want, deadline) != platform::IoResult::Ok) return {};
    left -= want;
  }
  // The text ends at its first zero byte; ill-formed UTF-8 becomes U+FFFD.
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  return platform::utf8ToUtf16(std::string_view(text, ::strnlen(text, bytes.size())));
}

void RenderSocket::adoptForTesting(platform::TcpConnection connection) {
  close();
  conn_ = std::move(connection);
  open_ = conn_.valid();
  connectionId_ = ++connectionsMade_;
  ioTimeout_ = zelk::linkTimeouts().reply;
}
