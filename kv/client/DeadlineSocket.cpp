/*
 * Makes connect, send and receive of a Poco stream socket answer to one steady-clock deadline
 * fixed at construction. Transfers run with MSG_DONTWAIT, and on EAGAIN they wait in waitReady.
 * waitReady polls for at most the time left and throws Poco::TimeoutException once none is left.
 * connect instead gets its own time-out cut to what is left. deadlineSocket wraps a new impl in a
 * StreamSocket, which takes it over.
 */
#include "kv/client/DeadlineSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include <Poco/Exception.h>

namespace kv {

using Clock = std::chrono::steady_clock;

DeadlineSocketImpl::DeadlineSocketImpl(Clock::time_point deadline) : deadline_(deadline) {}

void DeadlineSocketImpl::connect(const Poco::Net::SocketAddress& address,
                                 const Poco::Timespan& timeout) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
  if (left.count() <= 0) throw Poco::TimeoutException();
  // Timespan counts microseconds: with 3 s left and a 10 s time-out, connect gets 3 s.
  StreamSocketImpl::connect(address, std::min(timeout, Poco::Timespan(left.count())));
}

// Both transfers go without blocking, so only waitReady waits, and never past the deadline.
int DeadlineSocketImpl::sendBytes(const void* buffer, int length, int flags) {
  const auto* bytes = static_cast<const char*>(buffer);
  int sent = 0;
  while (sent < length) {
    // A partial send advances `sent` and loops, so the call returns only with every byte moved;
    // EINTR just retries.
    const ssize_t n = ::send(sockfd(), bytes + sent, size_t(length - sent), flags | MSG_DONTWAIT);
    if (n >= 0) {
      sent += int(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitReady(POLLOUT);
    } else if (errno == ETIMEDOUT) {
      throw Poco::TimeoutException();
    } else if (errno != EINTR) {
      error(errno);
    }
  }
  return sent;
}

int DeadlineSocketImpl::receiveBytes(void* buffer, int length, int flags) {
  for (;;) {
    const ssize_t n = ::recv(sockfd(), buffer, size_t(length), flags | MSG_DONTWAIT);
    // Zero, the peer's orderly close, is returned as is, as a blocking receive would.
    if (n >= 0) return int(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitReady(POLLIN);
    } else if (errno == ETIMEDOUT) {
      throw Poco::TimeoutException();
    } else if (errno != EINTR) {
      error(errno);
    }
  }
}

void DeadlineSocketImpl::waitReady(short events) {
  for (;;) {
    const auto left = deadline_ - Clock::now();
    if (left.count() <= 0) throw Poco::TimeoutException();
    // Rounded up, so the wait does not wake short of the deadline and spin.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd p{sockfd(), events, 0};
    // With 1.2 ms left this polls 2 ms; the clamp keeps the int argument in range. A poll that
    // times out (r == 0) loops back to the deadline check, which then throws.
    const int r = ::poll(&p, 1, int(std::min<long long>(ms, 1 << 30)));
    if (r > 0) return;
    if (r < 0 && errno != EINTR) error(errno);
  }
}

Poco::Net::StreamSocket deadlineSocket(Clock::time_point deadline) {
  return Poco::Net::StreamSocket(new DeadlineSocketImpl(deadline));
}

}  // namespace kv
