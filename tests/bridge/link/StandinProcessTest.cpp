// The renderer stand-in as a separate process, as Python-level tests will drive it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/bridge/link/LinkTestSupport.h"
#include "bridge/link/RenderCommands.h"

extern char** environ;

namespace {

using namespace linktest;

class StandinProcess {
public:
  explicit StandinProcess(std::vector<std::string> args) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    args.insert(args.begin(), ZELK_STANDIN_SERVER);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, ZELK_STANDIN_SERVER, &actions, nullptr, argv.data(), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~StandinProcess() {
    ::close(toChild_);  // end of input ends the stand-in
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(fromChild_);
  }
  void say(const std::string& line) {
    const std::string l = line + "\n";
    EXPECT_EQ(::write(toChild_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  // The next output line, or "" after 10 s without one.
  std::string line() {
    for (;;) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      pollfd p{fromChild_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return "";
      char buf[4096];
      const ssize_t n = ::read(fromChild_, buf, sizeof buf);
      if (n <= 0) return "";
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  std::string buffer_;
};

class StandinProcessTest : public LinkTest {};

TEST_F(StandinProcessTest, ServesRecordsAndIsControlledOverItsStandardStreams) {
  {
    StandinProcess renderer({"--prefix", prefix, "--status", "1", "--model-type", "4"});
    const std::string portLine = renderer.line();
    ASSERT_EQ(portLine.rfind("port ", 0), 0u) << portLine;
    ASSERT_TRUE(readRenderPort(zelkLinkState()));
    EXPECT_EQ(std::to_string(zelkLinkState().port), portLine.substr(5));

    EXPECT_TRUE(sendTextCommand(kCmdCameraJson, u"\u00e9"));
    EXPECT_EQ(
        renderer.line(),
        R"(record {"code":12,"complete":true,"values":[{"units":[233]}],"hex":"0c00000001000000e900","note":""})");
    EXPECT_EQ(querySendModelType(u"m"), 4);
    EXPECT_EQ(renderer.line().rfind(R"(record {"code":9,)", 0), 0u);

    renderer.say("status 0");
    EXPECT_EQ(renderer.line(), "ok");
    EXPECT_FALSE(sendTextCommand(kCmdCameraJson, u"x"));
    renderer.say("cancel 1");
    EXPECT_EQ(renderer.line(), "ok");
    EXPECT_TRUE(readRenderStatus(true));
    EXPECT_EQ(zelkLinkState().userCancel, 1);
    renderer.say("no-such-command");
    EXPECT_EQ(renderer.line(), "error");
    renderer.say("quit");
  }
  EXPECT_FALSE(blockExists(prefix + std::string(kStatusBlockName))) << "blocks removed on exit";
  EXPECT_FALSE(blockExists(prefix + std::string(kPortBlockName)));

  StandinProcess killed({"--prefix", prefix});
  ASSERT_EQ(killed.line().rfind("port ", 0), 0u);
  ::kill(killed.pid(), SIGTERM);
  EXPECT_EQ(killed.line(), "");  // its output ends
  EXPECT_FALSE(blockExists(prefix + std::string(kStatusBlockName))) << "blocks removed on SIGTERM";
}

}  // namespace
