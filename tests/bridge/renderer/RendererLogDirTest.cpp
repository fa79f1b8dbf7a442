/*
 * Checks that the renderer's log folder is built under XDG_DATA_HOME as zelk_halvo/Saved/Logs/
 * with a trailing slash, and that getRendererLogDir creates it and accepts an existing one.
 */
#include "bridge/renderer/RendererLogDir.h"

#include <gtest/gtest.h>

#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using zelktest::writeFile;

TEST(RendererLogDir, CreatedUnderTheApplicationDataFolderOrEmpty) {
  zelktest::ScratchFolder dir;
  zelktest::EnvOverride xdg("XDG_DATA_HOME", dir.path().string());
  const std::u16string expected = dir.path().u16string() + u"/zelk_halvo/Saved/Logs/";
  EXPECT_EQ(rendererLogDirPath(), expected);
  EXPECT_EQ(getRendererLogDir(), expected);
  EXPECT_TRUE(fs::is_directory(dir / "zelk_halvo/Saved/Logs"));
  EXPECT_EQ(getRendererLogDir(), expected) << "an existing folder is fine";

  // A plain file at the XDG_DATA_HOME path makes creating the folder fail, so an empty string
  // comes back; with neither variable set, even the path is empty.
  writeFile(dir / "blocker", "x");
  zelktest::EnvOverride blocked("XDG_DATA_HOME", (dir / "blocker").string());
  EXPECT_EQ(getRendererLogDir(), u"");
  zelktest::EnvOverride noXdg("XDG_DATA_HOME", std::nullopt);
  zelktest::EnvOverride noHome("HOME", std::nullopt);
  EXPECT_EQ(rendererLogDirPath(), u"");
  EXPECT_EQ(getRendererLogDir(), u"");
}

}  // namespace
