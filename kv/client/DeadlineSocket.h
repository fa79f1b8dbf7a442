// A stream socket for one HTTP request whose operations all end by one deadline, so the
// request as a whole (connect, request, the whole answer) keeps to its time-out however
// slowly the peer moves its bytes: the network library's own time-outs bound each receive
// and send alone, which a peer sending a byte now and then never trips.
//
// The connect gets at most the time that is left; each send and receive waits only that long
// for the socket to become ready. Once the deadline has passed, an operation that would wait
// throws Poco::TimeoutException, as the library's time-outs do; every other failure is the
// library's exception for it. A send moves all its bytes (or throws), as a blocking one does.
#pragma once

#include <chrono>

#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>

namespace kv {

class DeadlineSocketImpl final : public Poco::Net::StreamSocketImpl {
public:
  explicit DeadlineSocketImpl(std::chrono::steady_clock::time_point deadline);

  using Poco::Net::StreamSocketImpl::connect;
  using Poco::Net::StreamSocketImpl::receiveBytes;
  using Poco::Net::StreamSocketImpl::sendBytes;

  void connect(const Poco::Net::SocketAddress& address, const Poco::Timespan& timeout) override;
  int sendBytes(const void* buffer, int length, int flags = 0) override;
  int receiveBytes(void* buffer, int length, int flags = 0) override;

private:
  // Returns once the socket is ready for `events` (or has an error the next call reports);
  // throws Poco::TimeoutException at the deadline.
  void waitReady(short events);

  std::chrono::steady_clock::time_point deadline_;
};

// An unconnected socket whose operations end by `deadline`, for an HTTP client session.
Poco::Net::StreamSocket deadlineSocket(std::chrono::steady_clock::time_point deadline);

}  // namespace kv
