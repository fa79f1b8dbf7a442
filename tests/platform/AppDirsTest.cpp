/*
 * Checks platform::localAppDataFolder against pairs of XDG_DATA_HOME and HOME values, each set or
 * unset by a zelktest::EnvOverride for one loop pass. Per the expected results: an absolute
 * XDG_DATA_HOME wins with its trailing slashes dropped, otherwise an absolute HOME gets
 * ".local/share" appended, and "" comes back when neither is usable or the result would be the
 * root.
 */
#include "platform/AppDirs.h"

#include <gtest/gtest.h>

#include "tests/fixtures/ScratchFolder.h"

namespace {

struct AppDirsCase {
  const char* what;
  std::optional<std::string> xdgDataHome;
  std::optional<std::string> home;
  std::string expected;
};

TEST(AppDirs, LocalAppDataFolderFollowsTheEnvironmentAndNeverGivesTheRoot) {
  // "xdg is the root" gives "" rather than falling back to HOME, while a HOME of "/" still gives
  // "/.local/share".
  const AppDirsCase cases[] = {
      {"xdg wins", "/data/x", "/home/u", "/data/x"},
      {"xdg trailing slashes dropped", "/data/x//", "/home/u", "/data/x"},
      {"relative xdg ignored", "rel/x", "/home/u", "/home/u/.local/share"},
      {"empty xdg ignored", "", "/home/u/", "/home/u/.local/share"},
      {"home only", std::nullopt, "/home/u", "/home/u/.local/share"},
      {"home is the root", std::nullopt, "/", "/.local/share"},
      {"xdg is the root", "/", "/home/u", ""},
      {"relative home", std::nullopt, "home/u", ""},
      {"nothing set", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    zelktest::EnvOverride xdg("XDG_DATA_HOME", c.xdgDataHome);
    zelktest::EnvOverride home("HOME", c.home);
    EXPECT_EQ(platform::localAppDataFolder(), c.expected) << c.what;
  }
}

}  // namespace
