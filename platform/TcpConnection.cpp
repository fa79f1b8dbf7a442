/*
 * Wraps a non-blocking stream socket in which each wait goes through waitReady, polling until a
 * deadline fixed at the start of the call. connectTo, sendAll and receiveExact loop over partial
 * transfers and EINTR, and turn errno values into IoResult. The constructor forces non-blocking,
 * close-on-exec mode, and the move operations leave the source at -1, so each descriptor is closed
 * exactly once.
 */
#include "platform/TcpConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` or the deadline passes. False on time-out or error.
[[nodiscard]] bool waitReady(int fd, short events, Clock::time_point deadline) {
  // EINTR loops back here and recomputes the time left, so the total wait stays bounded by the
  // deadline.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A deadline already past gives 0 and poll returns at once; the cap of 1 << 30 ms keeps the
    // value within int. With 2500 ms left, poll waits up to 2500.
    const int ms = static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, ms);
    if (r > 0) return true;  // includes POLLERR/POLLHUP: the next call reports them
    if (r == 0) return false;
    // errno is only read after poll returned a negative value.
    if (errno != EINTR) return false;
  }
}

void makeNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  // If F_GETFL fails, the flags are left unchanged.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

// Non-blocking mode is set even for sockets that already have it, such as the ones connectTo
// creates with SOCK_NONBLOCK.
TcpConnection::TcpConnection(int fd) : fd_(fd) {
  if (fd_ >= 0) {
    makeNonBlocking(fd_);
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  }
}

TcpConnection::~TcpConnection() { close(); }

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// fd_ is set to -1 afterwards, so a second call does nothing.
void TcpConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

TcpConnection TcpConnection::connectTo(const char* ipv4Host, std::uint16_t port,
                                       std::chrono::milliseconds timeout) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // A null pointer or text that is not a dotted IPv4 address gives an empty connection before any
  // socket is made.
  if (ipv4Host == nullptr || ::inet_pton(AF_INET, ipv4Host, &addr.sin_addr) != 1) return {};
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return {};
  // From here `conn` owns the descriptor, so every early return closes it.
  TcpConnection conn(fd);
  const auto deadline = Clock::now() + timeout;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // An interrupted connect goes on in the background, like one in progress.
    if ((errno != EINPROGRESS && errno != EINTR) || !waitReady(fd, POLLOUT, deadline)) return {};
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR holds the outcome of the background connect; a refused connection, for example,
    // leaves it non-zero and gives an empty connection.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return {};
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return conn;
}

IoResult TcpConnection::sendAll(const void* data, std::size_t size,
                                std::chrono::milliseconds timeout) {
  if (fd_ < 0) return IoResult::Error;
  const auto deadline = Clock::now() + timeout;
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL makes writing to a closed peer fail with EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Every wait in this call shares the one deadline, so many short stalls cannot add up past
      // `timeout`.
      if (!waitReady(fd_, POLLOUT, deadline)) return IoResult::TimedOut;
      continue;
    }
    // A send returning 0 also ends here, as Error.
    return (n < 0 && (errno == EPIPE || errno == ECONNRESET)) ? IoResult::Closed : IoResult::Error;
  }
  return IoResult::Ok;
}

IoResult TcpConnection::receiveExact(void* data, std::size_t size,
                                     std::chrono::milliseconds timeout) {
  // The timeout becomes a deadline once, so this call follows the same rules as the deadline
  // overload.
  return receiveExact(data, size, Clock::now() + timeout);
}

IoResult TcpConnection::receiveExact(void* data, std::size_t size, Clock::time_point deadline) {
  if (fd_ < 0) return IoResult::Error;
  auto* p = static_cast<std::uint8_t*>(data);
  // A size of 0 returns Ok at once; for 12 bytes arriving as 5 then 7, got goes 0, 5, 12.
  for (std::size_t got = 0; got < size;) {
    const ssize_t n = ::recv(fd_, p + got, size - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    // recv returning 0 is the peer's end of stream, reported before all bytes arrived.
    if (n == 0) return IoResult::Closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (waitReady(fd_, POLLIN, deadline)) continue;
      return IoResult::TimedOut;
    }
    return errno == ECONNRESET ? IoResult::Closed : IoResult::Error;
  }
  return IoResult::Ok;
}

}  // namespace platform
