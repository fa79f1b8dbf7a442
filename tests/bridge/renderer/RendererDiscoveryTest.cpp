// Finding the installation, its version gate and starting the launcher, against fakes of the
// registry, the process list and the launcher and a fake installation folder on disk.
#include <gtest/gtest.h>

#include "tests/bridge/renderer/RendererFakes.h"
#include "bridge/renderer/RendererTestHooks.h"
#include "platform/TextCodec.h"
#include "bridge/link/ZelkLinkState.h"

namespace {

using platform::RegistryRoot;
using rendererfakes::FakeSystem;
using rendererfakes::writeInstallation;

// Passes a path to the bridge as UTF-16 through its UTF-8 string.
std::u16string u16(const std::filesystem::path& path) {
  return platform::utf8ToUtf16(path.string());
}

// Each test starts from reset state with the fake registry, process list and launcher installed,
// so no earlier test or real system state leaks in. TearDown resets again.
class RendererDiscoveryTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetRendererProcessStateForTesting();
    setRendererSystem(&fakes.system);
  }
  void TearDown() override { resetRendererProcessStateForTesting(); }

  FakeSystem fakes;
  zelktest::ScratchFolder scratch;
};

// Surrounding quotes are stripped and everything before the last '/' is kept. Text with no
// separator is returned whole, a trailing slash is dropped, and a file at the root gives empty
// rather than "/". An unset root gives empty.
TEST_F(RendererDiscoveryTest, DisplayIconGivesTheFolderOfTheNamedFile) {
  const struct {
    std::string value;
    std::u16string folder;
  } cases[] = {
      {"/opt/Zelk Render/zelk_view.exe", u"/opt/Zelk Render"},
      {"\"/opt/Zelk Render/zelk_view.exe\"",
       u"/opt/Zelk Render"},                // quoted, as installers write it
      {"zelk_view.exe", u"zelk_view.exe"},  // no separator: the whole text
      {"/opt/zelk/", u"/opt/zelk"},
      {"/zelk_view.exe", u""},  // never the filesystem root
      {"\"", u"\""},
      {"/opt/z\xC3\xA9/zelk_view.exe", u"/opt/z\u00E9"},
  };
  for (const auto& c : cases) {
    fakes.registry.displayIcon[RegistryRoot::CurrentUser] = c.value;
    EXPECT_EQ(readDisplayIconFolder(RegistryRoot::CurrentUser), c.folder) << c.value;
  }
  EXPECT_EQ(readDisplayIconFolder(RegistryRoot::LocalMachine), u"");
}

// CurrentUser is asked first and LocalMachine is the fallback. With neither set the result is
// empty.
TEST_F(RendererDiscoveryTest, CurrentUserComesBeforeTheMachine) {
  EXPECT_EQ(findInstallDir(), u"");
  fakes.registry.displayIcon[RegistryRoot::LocalMachine] = "/machine/zelk_view.exe";
  EXPECT_EQ(findInstallDir(), u"/machine");
  fakes.registry.displayIcon[RegistryRoot::CurrentUser] = "/user/zelk_view.exe";
  EXPECT_EQ(findInstallDir(), u"/user");
}

// The three files must exist as regular files inside a folder. Removing one, or putting a folder
// in its place, fails. Each loop pass gets its own folder, named from a hash of the file path.
TEST_F(RendererDiscoveryTest, AnInstallationNeedsAllThreeFilesAndAFolder) {
  const auto folder = scratch / "Zelk Render";
  writeInstallation(folder, "2.5");
  EXPECT_TRUE(isValidInstallDir(u16(folder)));
  EXPECT_FALSE(isValidInstallDir(u""));
  EXPECT_FALSE(isValidInstallDir(u16(scratch.path())));
  for (const char* file :
       {"zelk_launcher.exe", "zelk_view.exe", "zelk_halvo/Binaries/Win64/zelk_halvo.exe"}) {
    const auto other =
        scratch / (std::string("without-") + std::to_string(std::hash<std::string>{}(file)));
    writeInstallation(other, "2.5");
    std::filesystem::remove(other / file);
    EXPECT_FALSE(isValidInstallDir(u16(other))) << file;
    std::filesystem::create_directories(other / file);  // a folder of that name is no file
    EXPECT_FALSE(isValidInstallDir(u16(other))) << file;
  }
}

// A valid folder is taken as given. An invalid one clears installDir and falls back to the
// registry's folder without checking its files, as the removed zelk_view.exe shows. Only with no
// registry entry does it return false.
TEST_F(RendererDiscoveryTest, SetInstallDirFallsBackToTheRegistryAndReplacesAnEarlierFolder) {
  const auto mine = scratch / "mine";
  const auto registered = scratch / "registered";
  writeInstallation(mine, "2.5");
  writeInstallation(registered, "2.6");
  std::filesystem::remove(scratch /
                          "registered/zelk_view.exe");  // the registry's folder is not checked

  EXPECT_TRUE(setInstallDir(u16(mine)));
  EXPECT_EQ(zelkLinkState().installDir, u16(mine));
  EXPECT_FALSE(setInstallDir(u16(scratch.path())));  // not an installation, no registry entry
  EXPECT_EQ(zelkLinkState().installDir, u"");
  EXPECT_FALSE(setInstallDir(u""));

  fakes.registry.displayIcon[RegistryRoot::LocalMachine] = (registered / "zelk_view.exe").string();
  EXPECT_TRUE(setInstallDir(u16(mine)));
  EXPECT_TRUE(setInstallDir(u16(scratch.path())));
  EXPECT_EQ(zelkLinkState().installDir, u16(registered));
  EXPECT_EQ(launcherPath(), u16(registered / "zelk_launcher.exe"));
}

// installerversion is read from config.ini of the folder in use: the registry's folder until
// setInstallDir picks one. The value is trimmed, and a BOM, comment line and CRLF are passed over.
// A missing config.ini gives empty.
TEST_F(RendererDiscoveryTest, TheVersionComesFromTheFolderInUse) {
  const auto mine = scratch / "mine";
  const auto registered = scratch / "registered";
  writeInstallation(mine, "2.5");
  writeInstallation(registered, std::nullopt);
  zelktest::writeFile(
      registered / "config.ini",
      "\xEF\xBB\xBF; written by the installer\r\n[version]\r\n  installerversion = 2.6.1 \r\n");

  EXPECT_EQ(readInstalledVersion(), u"");  // no folder: nothing is read
  fakes.registry.displayIcon[RegistryRoot::CurrentUser] = (registered / "zelk_view.exe").string();
  EXPECT_EQ(readInstalledVersion(), u"2.6.1");
  ASSERT_TRUE(setInstallDir(u16(mine)));
  EXPECT_EQ(readInstalledVersion(), u"2.5");
  std::filesystem::remove(mine / "config.ini");
  EXPECT_EQ(readInstalledVersion(), u"");
}

// Versions are compared as text and must be greater than "1.7.1". "1.7.10" passes as a longer
// string with that prefix, but "1.10.0" fails because '1' < '7' at the third character. A refused
// version never reaches the launcher.
TEST_F(RendererDiscoveryTest, TheLauncherStartsOnlyAboveVersion171ComparedAsText) {
  const struct {
    std::optional<std::string> version;
    StartRendererResult result;
  } cases[] = {
      {"1.7.2", StartRendererResult::Started},
      {"1.7.10", StartRendererResult::Started},
      {"1.8", StartRendererResult::Started},
      {"2.0", StartRendererResult::Started},
      {"10.0", StartRendererResult::Started},
      {"1.7.1", StartRendererResult::UnsupportedVersion},
      {"1.10.0", StartRendererResult::UnsupportedVersion},
      {"", StartRendererResult::UnsupportedVersion},
      {std::nullopt, StartRendererResult::UnsupportedVersion},
  };
  // Each case gets a fresh installation folder.
  int n = 0;
  for (const auto& c : cases) {
    const auto folder = scratch / ("install" + std::to_string(n++));
    writeInstallation(folder, c.version);
    ASSERT_TRUE(setInstallDir(u16(folder)));
    fakes.launcher.launches.clear();
    EXPECT_EQ(startRenderer(), c.result) << c.version.value_or("(no config.ini)");
    EXPECT_EQ(fakes.launcher.launches.size(), c.result == StartRendererResult::Started ? 1u : 0u);
  }
}

// A path with quotes, shell syntax, non-ASCII and a newline must reach the launcher as one UTF-8
// argument after "-pluginFile=", with the installation as the working folder.
TEST_F(RendererDiscoveryTest, TheLinkPathReachesTheLauncherAsOneArgument) {
  const auto folder = scratch / "Zelk Render";
  writeInstallation(folder, "2.5");
  fakes.registry.displayIcon[RegistryRoot::CurrentUser] = (folder / "zelk_view.exe").string();
  const std::u16string path =
      u"/home/a b/\"x\" -other=1; $(rm -rf ~) `id` \u00E9\u4E2D\U0001F600\n.zelk";
  zelkLinkState().linkFilePath = path;

  testing::internal::CaptureStdout();
  EXPECT_EQ(startRenderer(), StartRendererResult::Started);  // installDir taken from the registry
  const std::string out = testing::internal::GetCapturedStdout();

  ASSERT_EQ(fakes.launcher.launches.size(), 1u);
  const auto& launch = fakes.launcher.launches[0];
  EXPECT_EQ(launch.program, (folder / "zelk_launcher.exe").string());
  EXPECT_EQ(launch.arguments,
            std::vector<std::string>{"-pluginFile=" + platform::utf16ToUtf8(path)});
  EXPECT_EQ(launch.workFolder, folder.string());
  EXPECT_EQ(out, "2.5\nStartZelkRender\n\n");
}

// With no installation the result is NoInstallation and nothing launches. A launcher that returns
// false gives LaunchFailed after exactly one attempt.
TEST_F(RendererDiscoveryTest, StartFailures) {
  EXPECT_EQ(startRenderer(), StartRendererResult::NoInstallation);
  const auto folder = scratch / "z";
  writeInstallation(folder, "2.5");
  ASSERT_TRUE(setInstallDir(u16(folder)));
  fakes.launcher.onLaunch = [] { return false; };
  EXPECT_EQ(startRenderer(), StartRendererResult::LaunchFailed);
  EXPECT_EQ(fakes.launcher.launches.size(), 1u);
}

// Updating is true only when yorp.exe runs without zelk_launcher.exe. Each case installs a system
// over its own process list and restores the fakes before that list goes out of scope.
TEST_F(RendererDiscoveryTest, UpdatingMeansTheUpdaterRunsWithoutTheLauncher) {
  const struct {
    bool updater, launcher, updating;
  } cases[] = {
      {false, false, false}, {true, false, true}, {true, true, false}, {false, true, false}};
  for (const auto& c : cases) {
    rendererfakes::FakeProcessList processes;
    if (c.updater) processes.start("yorp.exe");
    if (c.launcher) processes.start("zelk_launcher.exe");
    const RendererSystem system{&fakes.registry, &processes, &fakes.launcher};
    setRendererSystem(&system);
    EXPECT_EQ(isRendererUpdating(), c.updating) << c.updater << c.launcher;
    setRendererSystem(&fakes.system);
  }
}

}  // namespace
