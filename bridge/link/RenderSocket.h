#pragma once
// The process-wide TCP client of the renderer's command port.
//
// It holds at most one connection at a time, always to 127.0.0.1. `isOpen()` tells the
// one-shot senders whether a sync connection is held (they then do nothing). Every
// operation is bounded by a time-out, never throws and never raises SIGPIPE. A connect or
// send failure closes the socket, clears `open` and re-reads the port block so the next
// command uses the port the renderer publishes now.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/TcpConnection.h"

class RenderSocket {
public:
  // The only address the client connects to.
  static constexpr const char* kHost = "127.0.0.1";
  // Longest string reply accepted, in bytes; a longer announced length yields "" and
  // allocates nothing.
  static constexpr std::int32_t kMaxStringReplyBytes = 16 * 1024 * 1024;

  // The process-wide client; created on first use (thread-safe), closed at unload.
  static RenderSocket& instance();

  // Closes any held connection (the renderer sees the end of the stream), then connects to
  // `port`. Port 0xFFFF means "no renderer" and is never tried. On success `open` is true
  // and the send/receive time-out is the one-shot reply time-out. On failure nothing is
  // held, `open` is false, the port block is re-read, and the result is false.
  [[nodiscard]] bool connect(std::uint16_t port);

  // Sets `open` false and closes the held connection, if any.
  void close();

  // Sends a little-endian int32. Without a held connection does nothing (and leaves `open`).
  // A failure (error, peer gone, time-out) closes, clears `open` and re-reads the port.
  void sendInt(std::int32_t value);

  // Sends the int32 count of UTF-16 units, then the units, with the rules of sendInt; after a
  // failed count nothing more is sent. An empty text sends just the count 0.
  void sendString(const std::u16string& text);

  // The socket writer: sends all `size` bytes with the rules of sendInt.
  void sendBytes(const void* data, std::size_t size);

  // Reads a string reply: int32 byte count n, then n bytes of UTF-8 decoded up to the first
  // zero byte. The count and all n bytes must arrive within one receive time-out. "" when
  // they do not (a text cut short included), n <= 0 or n exceeds kMaxStringReplyBytes.
  // Receive failures do not close the connection; after one the stream position is
  // undefined, so the caller closes.
  [[nodiscard]] std::u16string receiveString();

  // Reads exactly 4 bytes as a little-endian int32; empty when they do not all arrive in
  // time. Does not close the connection on failure.
  [[nodiscard]] std::optional<std::int32_t> receiveInt();

  // Reads the renderer's 4-byte acknowledgement of a live-send section, however it is split,
  // within the acknowledgement time-out; its value is not examined. When the 4 bytes do not
  // all arrive it fails as a send does (closes, clears `open`, re-reads the port) and returns
  // false, so a transfer never goes on out of step with the renderer.
  // Not [[nodiscard]]: a failure is kept in the socket's state, which the sender goes by.
  bool receiveAcknowledgement();

  bool isOpen() const { return open_; }
  bool holdsConnection() const { return conn_.valid(); }
  // Identity of the connection held now, 0 when none: every connect makes a new one, so a
  // session can tell its own sync connection from one that replaced it.
  std::uint64_t connectionId() const { return conn_.valid() ? connectionId_ : 0; }

  // Time-out of each send and of each reply received on the connection held now (reset by
  // connect).
  void setIoTimeout(std::chrono::milliseconds timeout) { ioTimeout_ = timeout; }

  // Called with a connection's identity as soon as that connection ends: closed, failed, or
  // replaced by the next connect (answered or not). One listener: the live send's kept transfer
  // block, which must not outlive the connection it serves.
  using EndListener = void (*)(std::uint64_t connectionId);
  void setEndListener(EndListener listener) { endListener_ = listener; }

  // Holds `connection` as if connect had made it (tests and fuzzing feed it byte streams).
  void adoptForTesting(platform::TcpConnection connection);

private:
  RenderSocket();
  ~RenderSocket();
  RenderSocket(const RenderSocket&) = delete;
  RenderSocket& operator=(const RenderSocket&) = delete;

  void sendOrFail(const void* data, std::size_t size);
  void fail();
  // Closes the held connection, if any, and tells the listener.
  void endConnection();

  platform::TcpConnection conn_;
  bool open_ = false;
  std::uint64_t connectionId_ = 0;
  std::uint64_t connectionsMade_ = 0;
  std::chrono::milliseconds ioTimeout_;
  EndListener endListener_ = nullptr;
};
