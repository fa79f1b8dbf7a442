#include "kv/client/Client.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <istream>
#include <ostream>
#include <streambuf>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>
#include <pthread.h>

#include "ku/counter_stream.h"
#include "kv/client/DeadlineSocket.h"
#include "kv/client/ResponseReader.h"
#include "kv/scene/SetMessage.h"
#include "kv/wire/BoundedRead.h"

namespace kv {
namespace {

const std::string kSessionHeader = "server_session_id";
const std::string kSessionHeaderDefault = "-1";

constexpr const char* kTimeoutText = "Could not reach server (timeout).";
constexpr const char* kNotWorkingText = "Server is not working.";
constexpr const char* kVersionText = "Version doesn't match server.";
constexpr const char* kStoppedText = "Server is stopped.";

// Answers are read at most this far: the version is a few digits and the answers to set,
// delete and fence are ignored, so a server that streams without end cannot hold a request.
constexpr std::streamsize kIgnoredBodyLimit = 64 * 1024;

// A time-out of zero or less would mean "none" to the library, so it is 1 ms at least.
std::chrono::milliseconds timeoutOf(int32_t ms) {
  return std::chrono::milliseconds(std::max<int32_t>(ms, 1));
}

// A session for one request to the client's server. The library's own time-out would bound
// each receive and send alone; the socket under this session ends the request as a whole,
// from the connect to the answer's last byte, when `timeoutMs` has passed.
class BoundedSession : public Poco::Net::HTTPClientSession {
public:
  BoundedSession(const Client& client, int32_t timeoutMs)
      : HTTPClientSession(deadlineSocket(std::chrono::steady_clock::now() + timeoutOf(timeoutMs))) {
    setHost(client.server);
    setPort(client.port);
  }
};

// A peer that closes while a body is being sent must not end the host with SIGPIPE: the
// signal is blocked on this thread for the request, and one it raised is taken before the
// mask is restored.
class NoSigpipe {
public:
  NoSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~NoSigpipe() {
    if (!wasPending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec zero{0, 0};
        sigtimedwait(&pipe_, nullptr, &zero);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;

private:
  sigset_t pipe_, old_;
  bool wasPending_ = false;
};

// Writes a request body straight into the connection. The library's body stream hands the
// socket 4 KiB at a time, which makes a large body cost many times its bytes; this one sends
// its buffer when full and large writes (mesh arrays) at once, without copying them. Errors
// are the library's exceptions.
class SocketBodyBuf : public std::streambuf {
public:
  explicit SocketBodyBuf(Poco::Net::StreamSocket& socket) : socket_(socket), buffer_(kBytes) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

protected:
  int_type overflow(int_type ch) override {
    sendBuffer();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n > epptr() - pptr()) sendBuffer();
    if (n >= epptr() - pptr()) {
      sendAll(s, size_t(n));
    } else {
      std::memcpy(pptr(), s, size_t(n));
      pbump(int(n));
    }
    return n;
  }

  int sync() override {
    sendBuffer();
    return 0;
  }

private:
  static constexpr size_t kBytes = 64 * 1024;

  void sendBuffer() {
    sendAll(pbase(), size_t(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  void sendAll(const char* data, size_t size) {
    while (size > 0) {
      const int n = socket_.sendBytes(data, int(std::min<size_t>(size, 1 << 30)), MSG_NOSIGNAL);
      if (n <= 0) throw Poco::Net::ConnectionResetException("Request body not sent");
      data += n;
      size -= size_t(n);
    }
  }

  Poco::Net::StreamSocket& socket_;
  std::vector<char> buffer_;
};

// Reads an answer's body up to kIgnoredBodyLimit. A body cut short by the peer ends where it
// stands; the request's time-out reaches the caller, which fails as for any time-out.
void drain(std::istream& body, std::string* keep) {
  char buffer[8192];
  std::streamsize total = 0;
  body.exceptions(std::ios::badbit);
  try {
    while (total < kIgnoredBodyLimit && body.read(buffer, sizeof buffer).gcount() > 0) {
      const std::streamsize n = std::min(body.gcount(), kIgnoredBodyLimit - total);
      if (keep != nullptr) keep->append(buffer, size_t(n));
      total += n;
      if (!body) break;
    }
  } catch (const Poco::TimeoutException&) {
    throw;
  } catch (const Poco::Exception&) {
  }
}

// Posts `message` to `target` on a new connection and calls readAnswer(status, body) with the
// open answer. Throws the library's exceptions.
template <class ReadAnswer>
[[nodiscard]] auto post(const Client& client, const char* target, const Message& message,
                        int32_t timeoutMs, ReadAnswer&& readAnswer) {
  NoSigpipe noSigpipe;
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, target);
  request.setContentType("application/octet-stream");
  request.set("Expect", "100-continue");
  {
    ku::CounterStream counter;
    message.serialize(counter);
    counter.flush();
    request.setContentLength64(Poco::Int64(counter.size()));
  }
  // The time-out runs from here: the counting pass above is not the server's doing.
  BoundedSession session(client, timeoutMs);
  // The head leaves through the library's stream, the body beside it; the library's stream
  // keeps its send errors to itself, so its state is checked.
  std::ostream& head = session.sendRequest(request);
  head.flush();
  if (!head.good()) {
    // A head that ran out of time fails as every other part of a request that does.
    const Poco::Exception* error = session.networkException();
    if (dynamic_cast<const Poco::TimeoutException*>(error) != nullptr) error->rethrow();
    throw Poco::Net::ConnectionResetException("Request not sent");
  }
  SocketBodyBuf bodyBuf(session.socket());
  std::ostream body(&bodyBuf);
  // A send error leaves the body stream as itself, a time-out among them.
  body.exceptions(std::ios::badbit);
  message.serialize(body);
  body.flush();
  Poco::Net::HTTPResponse response;
  std::istream& in = session.receiveResponse(response);
  return readAnswer(response.getStatus(), in);
}

template <class SomeMessage>
[[nodiscard]] bool sendMessage(const Client& client, const char* target,
                               const SomeMessage& message) {
  try {
    return post(client, target, message, client.timeoutMs,
                [](Poco::Net::HTTPResponse::HTTPStatus status, std::istream& body) {
                  drain(body, nullptr);
                  return status == Poco::Net::HTTPResponse::HTTP_OK;
                });
  } catch (...) {
    return false;
  }
}

}  // namespace

Client::Client(const ClientSettings& settings)
    : server(settings.server), port(settings.port), timeoutMs(settings.timeoutMs),
      dccToolName(settings.dccToolName) {}

void Client::fail(const std::string& text, bool withSuffix) {
  errorMessage = text;
  if (withSuffix) errorMessage += " [" + server + ":" + std::to_string(port) + "]";
}

bool Client::isServerAvailable(int32_t timeout) {
  try {
    NoSigpipe noSigpipe;
    BoundedSession session(*this, timeout);
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/protocol_version");
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    // Taken before the status is looked at; a value that is not a decimal int32 throws.
    serverSessionId = std::stoi(response.get(kSessionHeader, kSessionHeaderDefault));
    std::string body;
    drain(in, &body);
    const bool ok = response.getStatus() == Poco::Net::HTTPResponse::HTTP_OK;
    // Leading white space and a sign allowed, digits up to the first other character; a
    // number out of range saturates instead of overflowing.
    if (ok && std::strtoll(body.c_str(), nullptr, 10) == Message::kProtocolVersion) {
      errorMessage.clear();
      return true;
    }
    fail(ok ? kVersionText : kNotWorkingText, true);
  } catch (const Poco::TimeoutException&) {
    fail(kTimeoutText, true);
  } catch (const Poco::Exception& e) {
    fail(e.what(), true);
  }
  return false;
}

std::shared_ptr<ResponseMessage> Client::query(const QueryMessage& message) {
  return query(message, timeoutMs);
}

std::shared_ptr<ResponseMessage> Client::query(const QueryMessage& message, int32_t timeout) {
  try {
    return post(*this, "query", message, timeout,
                [this](Poco::Net::HTTPResponse::HTTPStatus status,
                       std::istream& body) -> std::shared_ptr<ResponseMessage> {
                  if (status != Poco::Net::HTTPResponse::HTTP_OK) {
                    fail(kStoppedText, false);
                    return nullptr;
                  }
                  // The library's errors while the body arrives (a time-out among them) leave
                  // the stream as themselves instead of as a short body.
                  body.exceptions(std::ios::badbit);
                  auto response = readResponse(body);
                  if (!response) fail(kUnexpectedEndOfData, false);
                  return response;
                });
  } catch (const Poco::TimeoutException&) {
    fail(kTimeoutText, false);
  } catch (const Poco::Exception& e) {
    fail(e.what(), false);
  }
  return nullptr;
}

bool Client::send(const SetMessage& message) { return sendMessage(*this, "set", message); }
bool Client::send(const DeleteMessage& message) { return sendMessage(*this, "delete", message); }
bool Client::send(const FenceMessage& message) { return sendMessage(*this, "fence", message); }

}  // namespace kv
