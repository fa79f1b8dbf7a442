// The link state machine against a renderer stand-in (real blocks under a private prefix and
// a real command port) with fake registry, process list and launcher, on a virtual clock:
// every poll advances the clock by its pause at once, so bounded waits end quickly.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <thread>

#include "tests/bridge/link/LinkTestSupport.h"
#include "tests/bridge/renderer/RendererFakes.h"
#include "bridge/link/RenderSocket.h"
#include "bridge/renderer/RendererLink.h"
#include "platform/SharedMemoryBlock.h"

namespace {

using namespace std::chrono_literals;
using rendererfakes::FakeSystem;
using rendererfakes::writeInstallation;
using zelk::standin::RendererStandin;

// Virtual time: a sleep advances it by the whole pause and yields briefly for real, so the
// renderer's thread can react; `settle` waits for reactions already under way, and `onSleep`
// lets a test change the world as time passes.
class VirtualClock final : public zelk::WaitClock {
public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleepFor(std::chrono::milliseconds duration) override {
    now_ += duration;
    elapsed += duration;
    ++sleeps;
    std::this_thread::sleep_for(1ms);
    if (settle) settle();
    if (onSleep) onSleep();
  }
  std::chrono::milliseconds elapsed{0};
  int sleeps = 0;
  std::function<void()> settle;
  std::function<void()> onSleep;

private:
  std::chrono::steady_clock::time_point now_{};
};

// What the renderer does once it has received the link command.
enum class Reaction { None, Link, Cancel, Exit, ExitWhileUpdating };

class RendererLinkTest : public linktest::LinkTest {
protected:
  void SetUp() override {
    LinkTest::SetUp();
    setRendererSystem(&fakes.system);
    zelk::setWaitClock(&clock);
    // Commands the renderer has accepted are handled, and reacted to, before time goes on.
    clock.settle = [this] {
      zelktest::waitFor([this] { return reactions.load() >= connections(); }, 2s);
    };
    zelk::linkTimeouts().rendererWait = 60s;  // virtual: 200 polls
    writeInstallation(scratch / "Zelk Render", "2.5");
    fakes.registry.displayIcon[platform::RegistryRoot::CurrentUser] =
        (scratch / "Zelk Render/zelk_view.exe").string();
  }
  void TearDown() override {
    LinkTest::TearDown();
    renderers.clear();
  }

  RendererStandin& startRenderer(std::uint16_t status, std::uint16_t cancel = 0) {
    zelk::standin::StandinOptions options;
    options.blockPrefix = prefix;
    options.status = status;
    options.cancel = cancel;
    renderers.push_back(std::make_unique<RendererStandin>(options));
    RendererStandin* renderer = renderers.back().get();
    renderer->onRecord([this, renderer](const zelk::standin::CommandRecord& record) {
      react(*renderer, record);
      ++reactions;
    });
    return *renderer;
  }
  void react(RendererStandin& renderer, const zelk::standin::CommandRecord& record) {
    if (record.code != 3) return;
    if (record.complete) linkPaths.push_back(std::get<std::u16string>(record.values.at(0)));
    ++linkCommands;
    switch (reaction) {
      case Reaction::None: break;
      case Reaction::Link: renderer.setStatus(4); break;
      case Reaction::Cancel: renderer.setCancel(1); break;
      case Reaction::ExitWhileUpdating: fakes.processes.start("yorp.exe"); [[fallthrough]];
      case Reaction::Exit:
        renderer.removeStatusBlock();
        renderer.removePortBlock();
        break;
    }
  }
  // The launcher starts a renderer that is idle (no project) at once.
  void launcherStartsRenderer() {
    fakes.launcher.onLaunch = [this] {
      startRenderer(1);
      return true;
    };
  }
  std::size_t connections() const {
    std::size_t n = 0;
    for (const auto& r : renderers) n += r->acceptedConnections();
    return n;
  }

  FakeSystem fakes;
  VirtualClock clock;
  zelktest::ScratchFolder scratch;
  std::vector<std::unique_ptr<RendererStandin>> renderers;
  Reaction reaction = Reaction::None;
  std::atomic<int> linkCommands{0};
  std::atomic<std::size_t> reactions{0};  // records handled, link commands or not
  std::vector<std::u16string> linkPaths;  // written on the renderer's thread before linkCommands
};

struct Scenario {
  const char* name;
  std::optional<std::uint16_t> runningStatus;  // nothing: the renderer is not running
  std::optional<std::string> version;          // installed version; nothing: not installed
  enum { StartsRenderer, StartsNothing, CannotStart } launcher;
  Reaction reaction;
  ConnectRet expected;
  int launches, linkCommands;
  bool updater = false;
  bool noCommandServer = false;
  bool noPortBlock = false;
};

// An unknown error is retried once when the call's one bound leaves time for it, and the retry
// never starts the renderer again: those rows count both runs.
const Scenario kScenarios[] = {
    {"project open", 4, "2.5", Scenario::StartsRenderer, Reaction::Link, SUCCESS, 0, 0},
    {"rendering", 2, "2.5", Scenario::StartsRenderer, Reaction::Link, RENDER_BUSY_RENDERING, 0, 0},
    {"updating", 1, "2.5", Scenario::StartsRenderer, Reaction::Link, RENDER_BUSY_UPDATING, 0, 0,
     true},
    {"idle, links", 1, "2.5", Scenario::StartsRenderer, Reaction::Link, SUCCESS, 0, 1},
    {"hardware check never ends", 10, "2.5", Scenario::StartsRenderer, Reaction::Link, UNKNOW_ERROR,
     0, 0},
    {"user cancels", 1, "2.5", Scenario::StartsRenderer, Reaction::Cancel, USER_CANCEL, 0, 1},
    {"never answers", 1, "2.5", Scenario::StartsRenderer, Reaction::None, UNKNOW_ERROR, 0, 1},
    {"exits", 1, "2.5", Scenario::StartsRenderer, Reaction::Exit, UNKNOW_ERROR, 1, 2},
    {"exits to update", 1, "2.5", Scenario::StartsRenderer, Reaction::ExitWhileUpdating,
     RENDER_BUSY_UPDATING, 0, 1},
    {"no command server", 1, "2.5", Scenario::StartsRenderer, Reaction::Link, NETWORK_ERROR, 0, 0,
     false, true},
    {"no port block", 1, "2.5", Scenario::StartsRenderer, Reaction::Link, UNKNOW_ERROR, 0, 0, false,
     false, true},
    {"not installed", std::nullopt, std::nullopt, Scenario::StartsRenderer, Reaction::Link,
     NOT_INSTALLED, 0, 0},
    {"version 1.7.1", std::nullopt, "1.7.1", Scenario::StartsRenderer, Reaction::Link,
     UNSUPPORTED_VERSION, 0, 0},
    {"version 1.10.0", std::nullopt, "1.10.0", Scenario::StartsRenderer, Reaction::Link,
     UNSUPPORTED_VERSION, 0, 0},
    {"started, links", std::nullopt, "1.7.10", Scenario::StartsRenderer, Reaction::Link, SUCCESS, 1,
     1},
    {"started, cancelled", std::nullopt, "2.5", Scenario::StartsRenderer, Reaction::Cancel,
     USER_CANCEL, 1, 1},
    {"launcher cannot start", std::nullopt, "2.5", Scenario::CannotStart, Reaction::Link,
     UNKNOW_ERROR, 1, 0},
    {"launcher starts nothing", std::nullopt, "2.5", Scenario::StartsNothing, Reaction::Link,
     UNKNOW_ERROR, 1, 0},
};

class RendererLinkScenarioTest : public RendererLinkTest,
                                 public ::testing::WithParamInterface<Scenario> {};

TEST_P(RendererLinkScenarioTest, EndsWithItsResult) {
  const Scenario& s = GetParam();
  reaction = s.reaction;
  if (s.version) {
    writeInstallation(scratch / s.name, s.version);
    fakes.registry.displayIcon[platform::RegistryRoot::CurrentUser] =
        (scratch / s.name / "zelk_view.exe").string();
  } else {
    fakes.registry.displayIcon.clear();
  }
  if (s.launcher == Scenario::StartsRenderer) launcherStartsRenderer();
  if (s.launcher == Scenario::CannotStart) fakes.launcher.onLaunch = [] { return false; };
  if (s.updater) fakes.processes.start("yorp.exe");
  if (s.runningStatus) {
    RendererStandin& renderer = startRenderer(*s.runningStatus);
    if (s.noCommandServer) renderer.publishPort(0xFFFF);
    if (s.noPortBlock) renderer.removePortBlock();
  }

  EXPECT_EQ(startLinkZelkRender(u"/scenes/a b.zelk"), s.expected);

  EXPECT_EQ(static_cast<int>(fakes.launcher.launches.size()), s.launches);
  EXPECT_EQ(linkCommands.load(), s.linkCommands);
  if (s.linkCommands == 0) {
    EXPECT_EQ(connections(), 0u);
  }
  for (const auto& path : linkPaths) EXPECT_EQ(path, u"/scenes/a b.zelk");
  // Whatever happened, the renderer's cancel flag is never left set by the link.
  for (const auto& r : renderers) EXPECT_EQ(r->cancel(), 0);
  // Bounded: every wait of the call, the retry pause included, within the one renderer wait.
  EXPECT_LE(clock.elapsed, 60s);
}

INSTANTIATE_TEST_SUITE_P(Link, RendererLinkScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != 0; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

TEST_F(RendererLinkTest, UnknownErrorRunsTheLinkOnceMoreAfterThreeSeconds) {
  startRenderer(1).removePortBlock();
  EXPECT_EQ(startLinkZelkRender(u"x"), UNKNOW_ERROR);
  EXPECT_EQ(clock.elapsed, 3000ms);  // both runs fail at the probe; only the retry pause is slept
  EXPECT_EQ(clock.sleeps, 10);       // in polls, so that a stop request ends it
}

// A stop request (an interrupt at the host) ends the call at the next poll of whichever wait
// runs, with nothing held: no connection, no cancel flag left, no second launch.
TEST_F(RendererLinkTest, AStopRequestEndsEveryWaitAtItsNextPoll) {
  struct Case {
    const char* wait;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"for a renderer the launcher never starts", [] {}},
      {"for the answer to the link command", [this] { startRenderer(1); }},
      {"the pause before the retry", [this] { startRenderer(1).removePortBlock(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    renderers.clear();
    clock.elapsed = 0ms;
    fakes.launcher.launches.clear();
    c.arrange();
    const auto stopAt = 2s;
    int asked = 0;
    zelk::setStopCheck([&] { return ++asked, clock.elapsed >= stopAt; });
    EXPECT_THROW((void)startLinkZelkRender(u"x"), zelk::WaitInterrupted);
    EXPECT_GE(clock.elapsed, stopAt);
    EXPECT_LE(clock.elapsed, stopAt + zelk::linkTimeouts().linkPoll);
    EXPECT_EQ(asked, clock.sleeps) << "asked after every sleep";
    EXPECT_LE(fakes.launcher.launches.size(), 1u);
    EXPECT_FALSE(RenderSocket::instance().holdsConnection());
    for (const auto& r : renderers) EXPECT_EQ(r->cancel(), 0);
    clock.sleeps = 0;
  }

  // Without a stop request the next call runs as usual.
  zelk::setStopCheck(nullptr);
  renderers.clear();
  startRenderer(1);
  reaction = Reaction::Link;
  EXPECT_EQ(startLinkZelkRender(u"x"), SUCCESS);
}

TEST_F(RendererLinkTest, AStaleCancelDoesNotEndANewLink) {
  RendererStandin& renderer = startRenderer(1, /*cancel*/ 1);
  reaction = Reaction::Link;
  EXPECT_EQ(startLink(), SUCCESS);
  EXPECT_EQ(linkCommands.load(), 1);
  EXPECT_EQ(renderer.cancel(), 0);
}

TEST_F(RendererLinkTest, WaitsForAnIdleRendererAndGivesUpWhenAnUpdateStarts) {
  // A hardware check at the probe is waited out; the link goes on once the renderer is idle.
  RendererStandin& checking = startRenderer(10);
  reaction = Reaction::Link;
  clock.onSleep = [&checking, polls = 0]() mutable {
    if (++polls == 5) checking.setStatus(1);
  };
  EXPECT_EQ(startLink(), SUCCESS);
  EXPECT_EQ(linkCommands.load(), 1);

  // An update that starts during the wait ends it.
  renderers.clear();
  startRenderer(3);
  clock.onSleep = [this, polls = 0]() mutable {
    if (++polls == 3) fakes.processes.start("yorp.exe");
  };
  EXPECT_EQ(startLink(), RENDER_BUSY_UPDATING);
  EXPECT_EQ(linkCommands.load(), 1);
}

TEST_F(RendererLinkTest, KorvoModeAppendsTheRealtimeSuffixToTheLinkPath) {
  launcherStartsRenderer();
  reaction = Reaction::Link;
  zelkLinkState().syncMode = SyncMode::KORVO;
  ASSERT_EQ(startLinkZelkRender(u"/p/scene.zelk"), SUCCESS);
  EXPECT_EQ(zelkLinkState().linkFilePath, u"/p/scene.zelk[M_Realtime]");
  ASSERT_EQ(fakes.launcher.launches.size(), 1u);
  EXPECT_EQ(fakes.launcher.launches[0].arguments,
            std::vector<std::string>{"-pluginFile=/p/scene.zelk[M_Realtime]"});
  ASSERT_EQ(linkPaths.size(), 1u);
  EXPECT_EQ(linkPaths[0], u"/p/scene.zelk[M_Realtime]");

  zelkLinkState().syncMode = SyncMode::SOCKET;
  EXPECT_EQ(startLinkZelkRender(u"/p/scene.zelk"), SUCCESS);  // now linked: nothing is sent
  EXPECT_EQ(zelkLinkState().linkFilePath, u"/p/scene.zelk");
}

TEST_F(RendererLinkTest, NobodyListeningOnThePublishedPort) {
  // A bound socket that does not listen refuses connections on its port.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  startRenderer(1).publishPort(ntohs(addr.sin_port));

  testing::internal::CaptureStdout();
  const ConnectRet result = startLink();
  const std::string out = testing::internal::GetCapturedStdout();
  ::close(fd);
  EXPECT_EQ(result, NETWORK_ERROR);
  EXPECT_NE(out.find("Sync status\n1\nSync status\n1\nSocket cannot connect!\n"), std::string::npos)
      << out;
}

TEST_F(RendererLinkTest, AnUnreadableStatusBlockIsARunningRenderer) {
  // Something holds the status block's name but the block is too short to read.
  const std::string name = rendererBlockName(kStatusBlockName);
  auto block = platform::SharedMemoryBlock::create(name, 1);
  ASSERT_TRUE(block.valid());
  launcherStartsRenderer();
  EXPECT_EQ(startLink(), UNKNOW_ERROR);
  EXPECT_TRUE(fakes.launcher.launches.empty());
  platform::SharedMemoryBlock::unlink(name);
}

TEST_F(RendererLinkTest, StartedRendererWithoutPortGivesUpAtTheBound) {
  fakes.launcher.onLaunch = [this] {
    startRenderer(1).removePortBlock();
    return true;
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(startLink(), UNKNOW_ERROR);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Port share mem error!"), std::string::npos);
  EXPECT_GE(clock.elapsed, 60s);
  EXPECT_LE(clock.elapsed, 61s);
}

TEST_F(RendererLinkTest, StatusRefreshClearsTheCancelFlag) {
  EXPECT_EQ(refreshRenderStatus(), ZelkRenderNotOpen);
  RendererStandin& renderer = startRenderer(7, 1);
  EXPECT_EQ(refreshRenderStatus(), static_cast<ZelkRenderStatus>(7));
  EXPECT_EQ(zelkLinkState().userCancel, 1);
  EXPECT_EQ(renderer.cancel(), 0);
}

}  // namespace
