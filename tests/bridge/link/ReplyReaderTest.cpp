// String and int32 replies read from raw byte streams (what a renderer may really send).

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tests/bridge/link/LinkTestSupport.h"
#include "bridge/link/RenderSocket.h"

namespace {

using namespace linktest;
using namespace std::string_literals;

class ReplyReaderTest : public LinkTest {
protected:
  // Hands `bytes` to the client as the whole reply stream, then the end of the stream.
  RenderSocket& replyWith(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    RenderSocket::instance().adoptForTesting(platform::TcpConnection(fds[0]));
    return RenderSocket::instance();
  }
};

TEST_F(ReplyReaderTest, StringReplies) {
  const struct {
    std::string stream;
    std::u16string text;
  } cases[] = {
      {""s, u""},
      {"\x02\x00"s, u""},  // count cut short
      {"\x00\x00\x00\x00"
       "abc"s,
       u""},  // count 0
      {"\xff\xff\xff\xff"
       "abc"s,
       u""},  // negative count
      {"\xf0\xff\xff\x7f"
       "abc"s,
       u""},  // beyond the reply limit
      {"\x01\x00\x00\x01"
       "abc"s,
       u""},  // 16 MiB + 1: over the limit
      {"\x0a\x00\x00\x00"
       "abc"s,
       u""},  // body cut short: a part is no answer
      {"\x01\x00\x01\x00"s + std::string(64 * 1024, 'a'), u""},  // cut short past its first 64 KiB
      {"\x03\x00\x00\x00"
       "abcdef"s,
       u"abc"},  // only n bytes are used
      {"\x04\x00\x00\x00"
       "\xed\xa0\x80"
       "a"s,
       u"\uFFFD\uFFFD\uFFFDa"},  // encoded surrogate
      {"\x03\x00\x00\x00"
       "\xc0\xaf"
       "b"s,
       u"\uFFFD\uFFFDb"},  // overlong form
      {"\x03\x00\x00\x00"
       "\xe2\x82"
       "x"s,
       u"\uFFFDx"},  // truncated sequence: one replacement
      {"\x04\x00\x00\x00"
       "\xf4\x90\x80\x80"s,
       u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x04\x00\x00\x00"
       "\xf4\x8f\xbf\xbf"s,
       u"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.stream));
    EXPECT_EQ(replyWith(c.stream).receiveString(), c.text);
    EXPECT_TRUE(RenderSocket::instance().isOpen()) << "a failed receive does not close";
  }
}

// A renderer that sends `bytes` one at a time, `pause` before each, until all went or the
// client closed.
class DrippingPeer {
public:
  DrippingPeer(std::string bytes, std::chrono::milliseconds pause) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    fd_ = fds[1];
    RenderSocket::instance().adoptForTesting(platform::TcpConnection(fds[0]));
    thread_ = std::thread([this, bytes = std::move(bytes), pause] {
      for (const char byte : bytes) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(pause.count())) != 0) return;  // the client closed
        if (::write(fd_, &byte, 1) != 1) return;
      }
    });
  }
  ~DrippingPeer() {
    thread_.join();
    ::close(fd_);
  }

private:
  int fd_ = -1;
  std::thread thread_;
};

// An acknowledgement arrives whole within its time-out (300 ms here), however the renderer
// drips it; one that cannot fails as a missing one does, closing the connection.
TEST_F(ReplyReaderTest, AnAcknowledgementDripsInWithinItsTimeOutOrFails) {
  const struct {
    std::chrono::milliseconds pause;
    bool received;
  } cases[] = {{40ms, true}, {150ms, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pause.count());
    DrippingPeer renderer(std::string(4, '\0'), c.pause);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RenderSocket::instance().receiveAcknowledgement(), c.received);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms + 500ms);
    EXPECT_EQ(RenderSocket::instance().holdsConnection(), c.received);
    RenderSocket::instance().close();
  }
}

TEST_F(ReplyReaderTest, IntRepliesNeedAllFourBytes) {
  EXPECT_EQ(replyWith("\x05\x00\x00\x00"s).receiveInt(), 5);
  EXPECT_EQ(replyWith("\xfe\xff\xff\xff"s).receiveInt(), -2);
  EXPECT_EQ(replyWith("\x05\x00\x00"s).receiveInt(), std::nullopt);
  EXPECT_EQ(replyWith(""s).receiveInt(), std::nullopt);
}

}  // namespace
