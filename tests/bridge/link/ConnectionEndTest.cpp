// The client tells its listener as soon as a connection ends, however it ends, with that
// connection's identity: the live send's kept block must not outlive its connection.
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <utility>
#include <vector>

#include "tests/bridge/link/LinkTestSupport.h"
#include "bridge/link/RenderSocket.h"

namespace {

using namespace linktest;

std::vector<std::uint64_t> ended;
void recordEnd(std::uint64_t connectionId) { ended.push_back(connectionId); }

class ConnectionEndTest : public LinkTest {
protected:
  void SetUp() override {
    LinkTest::SetUp();
    ended.clear();
    socket.setEndListener(&recordEnd);
  }
  void TearDown() override {
    socket.setEndListener(nullptr);
    LinkTest::TearDown();
  }

  RenderSocket& socket = RenderSocket::instance();
};

TEST_F(ConnectionEndTest, EachEndIsToldOnceWithTheConnectionsIdentity) {
  const struct {
    const char* what;
    std::function<void(int& peer)> end;  // closing `peer` sets it to -1
  } cases[] = {
      {"closed", [&](int&) { socket.close(); }},
      {"a send fails",
       [&](int& peer) {
         ::close(std::exchange(peer, -1));
         socket.sendInt(1);
       }},
      {"no acknowledgement",
       [&](int& peer) {
         ::close(std::exchange(peer, -1));
         EXPECT_FALSE(socket.receiveAcknowledgement());
       }},
      {"replaced by a connect that finds no renderer",
       [&](int&) { EXPECT_FALSE(socket.connect(0xFFFF)); }},
  };
  testing::internal::CaptureStdout();  // a failure re-reads the (missing) port block
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ended.clear();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    socket.adoptForTesting(platform::TcpConnection(fds[0]));
    const std::uint64_t id = socket.connectionId();
    ASSERT_NE(id, 0u);
    c.end(fds[1]);
    EXPECT_FALSE(socket.holdsConnection());
    EXPECT_EQ(ended, std::vector<std::uint64_t>{id});
    // Once ended, nothing more is told.
    socket.close();
    socket.sendInt(1);
    EXPECT_EQ(ended.size(), 1u);
    if (fds[1] >= 0) ::close(fds[1]);
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace
