#include "bridge/renderer/Processes.h"

#include <gtest/gtest.h>

#include "platform/NativePath.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

std::u16string u16(const fs::path& path) { return platform::fromNativePath(path); }

// The launcher path and the scene path hold spaces, both kinds of quotes and shell syntax;
// without a shell in between they arrive exactly as given, the scene path as one argument.
TEST(Processes, ShellOpenPassesTheParameterAsOneUnchangedArgument) {
  zelktest::ScratchFolder dir;
  const fs::path install = dir / "Zelk Render \"v2\" 'beta'";
  const fs::path launcher = install / "zelk launcher's \"x\".sh";
  zelktest::writeFile(launcher,
                      "#!/bin/sh\n"
                      "printf '%s\\n' \"$#\" \"$1\" \"$(pwd)\" > report.tmp\n"
                      "mv report.tmp report.txt\n");
  fs::permissions(launcher, fs::perms::owner_all);
  const std::u16string scene = u"/scenes/my \"best\" sc\u00E8ne's; $(rm -rf x) `id` *.zelkmesh";
  ASSERT_TRUE(shellOpen(u16(launcher), u"-pluginFile=" + scene, u16(install)));
  ASSERT_TRUE(zelktest::waitFor([&] { return fs::exists(install / "report.txt"); }));
  EXPECT_EQ(zelktest::readFile(install / "report.txt"),
            "1\n-pluginFile=/scenes/my \"best\" sc\xC3\xA8ne's; $(rm -rf x) `id` *.zelkmesh\n" +
                install.string() + "\n");
}

TEST(Processes, ShellOpenAndProcessLookupFailuresAreResults) {
  zelktest::ScratchFolder dir;
  EXPECT_FALSE(shellOpen(u16(dir / "no launcher.sh"), u"-pluginFile=x", u16(dir.path())));
  EXPECT_FALSE(shellOpen(u"", u"", u""));
  EXPECT_FALSE(shellOpen(u"/bin/true", std::u16string(u"-pluginFile=a\0b", 15), u""));
  EXPECT_FALSE(isProcessRunning(""));
  EXPECT_FALSE(isProcessRunning("zelk-no-such-process-" + std::to_string(::getpid()) + ".exe"));
}

}  // namespace
