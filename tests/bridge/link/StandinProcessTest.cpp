// The renderer stand-in as a separate process, as Python-level tests will drive it.

#include <signal.h>

#include "tests/bridge/link/LinkTestSupport.h"
#include "bridge/link/RenderCommands.h"
#include "tests/fixtures/ChildProcess.h"

namespace {

using namespace linktest;

// The stand-in's process, started with `args`.
class StandinProcess : public zelktest::ChildProcess {
public:
  explicit StandinProcess(std::vector<std::string> args)
      : ChildProcess(ZELK_STANDIN_SERVER, std::move(args)) {}
};

class StandinProcessTest : public LinkTest {};

TEST_F(StandinProcessTest, ServesRecordsAndIsControlledOverItsStandardStreams) {
  {
    StandinProcess renderer({"--prefix", prefix, "--status", "1", "--model-type", "4"});
    const std::string portLine = renderer.line();
    // The first line it prints must start with "port ": rfind with position 0 matches only at the
    // start.
    ASSERT_EQ(portLine.rfind("port ", 0), 0u) << portLine;
    ASSERT_TRUE(readRenderPort(zelkLinkState()));
    // substr(5) skips the five characters of "port ", so the number printed must equal the port
    // found through the shared blocks.
    EXPECT_EQ(std::to_string(zelkLinkState().port), portLine.substr(5));

    EXPECT_TRUE(sendTextCommand(kCmdCameraJson, u"\u00e9"));
    // Each command received is printed as one record line: é arrives as the single UTF-16 unit
    // 233.
    EXPECT_EQ(
        renderer.line(),
        R"(record {"code":12,"complete":true,"values":[{"units":[233]}],"hex":"0c00000001000000e900","note":""})");
    // The answer 4 comes from --model-type.
    EXPECT_EQ(querySendModelType(u"m"), 4);
    EXPECT_EQ(renderer.line().rfind(R"(record {"code":9,)", 0), 0u);

    // After "status 0" the next text command is refused.
    renderer.say("status 0");
    EXPECT_EQ(renderer.line(), "ok");
    EXPECT_FALSE(sendTextCommand(kCmdCameraJson, u"x"));
    renderer.say("cancel 1");
    EXPECT_EQ(renderer.line(), "ok");
    // After "cancel 1", a status read reports userCancel 1.
    EXPECT_TRUE(readRenderStatus(true));
    EXPECT_EQ(zelkLinkState().userCancel, 1);
    renderer.say("no-such-command");
    EXPECT_EQ(renderer.line(), "error");
    renderer.say("quit");
  }
  // "quit" plus the end of the scope end the process; its blocks must then be gone.
  EXPECT_FALSE(blockExists(prefix + std::string(kStatusBlockName))) << "blocks removed on exit";
  EXPECT_FALSE(blockExists(prefix + std::string(kPortBlockName)));

  StandinProcess killed({"--prefix", prefix});
  ASSERT_EQ(killed.line().rfind("port ", 0), 0u);
  ::kill(killed.pid(), SIGTERM);
  // line() returns an empty string once the output has ended, so SIGTERM ended the process.
  EXPECT_EQ(killed.line(), "");  // its output ends
  EXPECT_FALSE(blockExists(prefix + std::string(kStatusBlockName))) << "blocks removed on SIGTERM";
}

}  // namespace
