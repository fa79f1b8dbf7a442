#pragma once
// A TCP connection on the loopback interface with a deadline on every operation.
//
// Sends never raise SIGPIPE, Nagle's algorithm is off, reads and writes move exact byte
// counts (partial transfers are continued until done or until the deadline), and descriptors
// are close-on-exec so a started child never inherits them. Nothing here throws.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform {

enum class IoResult {
  Ok,
  Closed,    // the peer ended the connection before all bytes moved
  TimedOut,  // the deadline passed first
  Error,     // any other failure, or no connection held
};

class TcpConnection {
public:
  TcpConnection() = default;
  // Takes ownership of a connected stream socket (switched to non-blocking mode).
  explicit TcpConnection(int fd);
  ~TcpConnection();
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Connects to `ipv4Host`:`port`, waiting at most `timeout`. An empty connection when the
  // address does not parse, nobody listens, or the time runs out.
  [[nodiscard]] static TcpConnection connectTo(const char* ipv4Host, std::uint16_t port,
                                               std::chrono::milliseconds timeout);

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Sends all `size` bytes before `timeout` ends.
  [[nodiscard]] IoResult sendAll(const void* data, std::size_t size,
                                 std::chrono::milliseconds timeout);

  // Reads exactly `size` bytes before `timeout` ends.
  [[nodiscard]] IoResult receiveExact(void* data, std::size_t size,
                                      std::chrono::milliseconds timeout);
  // The same, ending at `deadline`: several reads of one reply share one bound.
  [[nodiscard]] IoResult receiveExact(void* data, std::size_t size,
                                      std::chrono::steady_clock::time_point deadline);

  // Closes the socket; the peer sees the end of the stream.
  void close();

private:
  int fd_ = -1;
};

}  // namespace platform
