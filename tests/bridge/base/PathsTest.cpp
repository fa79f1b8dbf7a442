/*
 * Checks fileNameOf and parentFolderOf against a table, and appDataSubfolder under environment
 * overrides. The table shows that a path without '/' is returned whole as both name and parent,
 * that a trailing '/' gives an empty name, and that "/a/" has an empty parent.
 */
#include "bridge/base/Paths.h"

#include <gtest/gtest.h>

#include "tests/fixtures/ScratchFolder.h"

namespace {

struct PathCase {
  std::u16string path, fileName, parent;
};

// '\' is an ordinary file-name character on this platform, so only '/' separates.
TEST(Paths, FileNameAndParentFolder) {
  const PathCase cases[] = {
      {u"/a/b.txt", u"b.txt", u"/a"},
      {u"b.txt", u"b.txt", u"b.txt"},
      {u"/a/b/", u"", u"/a"},
      {u"/a/", u"", u""},
      {u"/", u"", u""},
      {u"abc", u"abc", u"abc"},
      {u"", u"", u""},
      {u"a\\b.txt", u"a\\b.txt", u"a\\b.txt"},
      {u"/d\u00E9j\u00E0/\U0001F600.png", u"\U0001F600.png", u"/d\u00E9j\u00E0"},
      {u"rel/dir/x", u"x", u"rel/dir"},
  };
  for (const auto& c : cases) {
    // Each unit is narrowed to a char only for the failure message; the comparisons use the full
    // UTF-16 text.
    const std::string shown = std::string(c.path.begin(), c.path.end());
    EXPECT_EQ(fileNameOf(c.path), c.fileName) << shown;
    EXPECT_EQ(parentFolderOf(c.path), c.parent) << shown;
  }
}

TEST(Paths, AppDataSubfolderIsUtf16BelowTheEnvironmentFolder) {
  zelktest::EnvOverride xdg("XDG_DATA_HOME", "/data/\xC3\xA9t\xC3\xA9/");
  // The variable's trailing '/' is not doubled when the subfolder name is appended.
  EXPECT_EQ(appDataSubfolder(u"zelk_launcher"), u"/data/\u00E9t\u00E9/zelk_launcher");
  zelktest::EnvOverride noXdg("XDG_DATA_HOME", std::nullopt);
  zelktest::EnvOverride noHome("HOME", std::nullopt);
  // With neither XDG_DATA_HOME nor HOME set, there is no folder to build on, so the result is
  // empty.
  EXPECT_EQ(appDataSubfolder(u"zelk_launcher"), u"");
}

}  // namespace
