// The INI reader behind config.ini and the registry files, and the registry over it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

using platform::iniValue;

// Each case shows one rule of the lookup. Section names and keys match whatever their case. Values
// lose the spaces around them. Lines starting with ';' or '#' are skipped, and so are lines with
// no '='. A header's name is trimmed, so "[ Other ]" is "Other". When a section name appears
// twice, the first value of a key wins, but a key found only in the later section is still found.
TEST(IniFile, FindsValuesTheWayTheProfileCallsDo) {
  const std::string text =
      "\xEF\xBB\xBF"
      "orphan=before any section\r\n"
      "; comment=no\r\n"
      "[Version]\r\n"
      "InstallerVersion = 2.5.1 \r\n"
      "# InstallerVersion=commented\r\n"
      "Path=C:\\Zelk;x #y \"q\"\r\n"
      "Empty=\r\n"
      "no equals sign\r\n"
      "[ Other ]\n"
      "InstallerVersion=9\n"
      "[version]\n"
      "Late=found in a second section of the same name\n"
      "InstallerVersion=ignored, the first wins\n"
      "[Unclosed\n"
      "Key=v\n";
  // A nullopt value means the key was not found, which is not the same as "Empty=", whose value is
  // "".
  const struct {
    const char *section, *key;
    std::optional<std::string> value;
  } cases[] = {
      {"Version", "InstallerVersion", "2.5.1"},
      {"VERSION", "installerversion", "2.5.1"},
      {"Version", "Path", "C:\\Zelk;x #y \"q\""},  // no quote or inline comment handling
      {"Version", "Empty", ""},
      {"Version", "Late", "found in a second section of the same name"},
      {"Other", "InstallerVersion", "9"},
      {"Version", "orphan", std::nullopt},
      {"", "orphan", std::nullopt},
      {"Version", "comment", std::nullopt},
      {"Version", "Missing", std::nullopt},
      {"Missing", "InstallerVersion", std::nullopt},
      {"Unclosed", "Key", std::nullopt},
  };
  // The section name is streamed in the failure message, so a broken case shows which pair it was.
  for (const auto& c : cases)
    EXPECT_EQ(iniValue(text, c.section, c.key), c.value) << c.section << "/" << c.key;
  EXPECT_EQ(iniValue("", "a", "b"), std::nullopt);
  // The last line is read even when no line end follows it.
  EXPECT_EQ(iniValue("[a]\nb=1", "a", "b"), "1");  // no line end at the end
}

// readIniValue gives nullopt for anything but a readable regular file: a missing file, a folder,
// an empty path or a fifo.
TEST(IniFile, ReadsOnlyRegularFiles) {
  zelktest::ScratchFolder scratch;
  zelktest::writeFile(scratch / "config.ini", "[Version]\nInstallerVersion=2.5\n");
  EXPECT_EQ(
      platform::readIniValue((scratch / "config.ini").string(), "Version", "InstallerVersion"),
      "2.5");
  EXPECT_EQ(
      platform::readIniValue((scratch / "missing.ini").string(), "Version", "InstallerVersion"),
      std::nullopt);
  EXPECT_EQ(platform::readIniValue(scratch.path().string(), "Version", "InstallerVersion"),
            std::nullopt);
  EXPECT_EQ(platform::readIniValue("", "Version", "InstallerVersion"), std::nullopt);
  // A fifo with no writer would block a reader forever.
  ASSERT_EQ(::mkfifo((scratch / "fifo.ini").c_str(), 0600), 0);
  EXPECT_EQ(platform::readIniValue((scratch / "fifo.ini").string(), "Version", "InstallerVersion"),
            std::nullopt);
}

TEST(IniFileRegistry, KeyPathsAreSectionsWithTheirBackslashes) {
  zelktest::ScratchFolder scratch;
  // The registry key path, backslashes and all, is used as the section name to look up.
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelk Render";
  zelktest::writeFile(scratch / "user.ini",
                      "[" + key + "]\nDisplayIcon=/home/u/zelk/zelk_view.exe\n");
  zelktest::writeFile(scratch / "machine.ini",
                      "[SOFTWARE\\microsoft\\Windows\\CurrentVersion\\Uninstall\\zelk render]\n"
                      "displayicon = \"/opt/zelk/zelk_view.exe\"\n");
  // The first file answers CurrentUser and the second answers LocalMachine.
  const platform::IniFileRegistry registry((scratch / "user.ini").string(),
                                           (scratch / "machine.ini").string());
  EXPECT_EQ(registry.readString(platform::RegistryRoot::CurrentUser, key, "DisplayIcon"),
            "/home/u/zelk/zelk_view.exe");
  // A value comes back as written: the quotes stay, and only the spaces around the '=' are
  // dropped.
  EXPECT_EQ(registry.readString(platform::RegistryRoot::LocalMachine, key, "DisplayIcon"),
            "\"/opt/zelk/zelk_view.exe\"");
  EXPECT_EQ(registry.readString(platform::RegistryRoot::CurrentUser, key, "Other"), std::nullopt);
  // Forward slashes do not stand in for the backslashes, so this key is not found.
  EXPECT_EQ(registry.readString(platform::RegistryRoot::CurrentUser, "Software/Zelk Render",
                                "DisplayIcon"),
            std::nullopt);
  // With empty file paths, every read gives nullopt.
  const platform::IniFileRegistry empty("", "");
  EXPECT_EQ(empty.readString(platform::RegistryRoot::CurrentUser, key, "DisplayIcon"),
            std::nullopt);
}

// XDG_CONFIG_HOME is used only when it is absolute; otherwise HOME/.config is used. With no
// absolute folder from either, the file name is "".
TEST(IniFileRegistry, TheUsersFileFollowsTheEnvironment) {
  const struct {
    std::optional<std::string> xdgConfig, home;
    std::string file;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg/zelk/registry.ini"},
      {"relative", "/home/u", "/home/u/.config/zelk/registry.ini"},
      {std::nullopt, "/home/u", "/home/u/.config/zelk/registry.ini"},
      {std::nullopt, std::nullopt, ""},
      {"", "relative", ""},
  };
  for (const auto& c : cases) {
    // Each override unsets its variable when given nullopt and is restored when the loop iteration
    // ends.
    zelktest::EnvOverride config("XDG_CONFIG_HOME", c.xdgConfig);
    zelktest::EnvOverride home("HOME", c.home);
    EXPECT_EQ(platform::currentUserRegistryFile(), c.file);
  }
  // The machine file's path does not depend on the environment.
  EXPECT_EQ(platform::localMachineRegistryFile(), "/etc/zelk/registry.ini");
}

}  // namespace
