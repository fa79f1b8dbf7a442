/*
 * Tests fileExists, createFolderTree, copyFileIntoFolder and deleteTree on UTF-16 paths inside a
 * fresh scratch folder for each test. Each test lays out files, folders, symlinks or a pipe, then
 * runs a table of paths against the expected boolean. Afterwards it inspects the disk, so a true
 * result cannot hide a wrong side effect and a false one cannot hide a partial change. Non-ASCII
 * names are written as UTF-8 bytes and looked up as UTF-16 text, which checks the conversion
 * between the two.
 */
#include "bridge/base/FileOps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/NativePath.h"
#include "platform/TextCodec.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using zelktest::readFile;
using zelktest::writeFile;

// Cases hold the UTF-16 text that the functions under test receive, converted by the same platform
// codec.
std::u16string u16(const fs::path& path) { return platform::fromNativePath(path); }

// A zero unit followed by more text: the system would stop reading the path at the zero.
const std::u16string kCut(u"\0/x", 3);

class FileOps : public ::testing::Test {
protected:
  zelktest::ScratchFolder dir;
};

TEST_F(FileOps, FileExistsMeansAReadableRegularFile) {
  writeFile(dir / "file.txt", "x");
  writeFile(dir / "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93.png", "x");
  fs::create_directory(dir / "folder");
  // Given the expected results, a symlink to a file counts as existing, while a dangling one does
  // not.
  fs::create_symlink(dir / "file.txt", dir / "link");
  fs::create_symlink(dir / "none", dir / "dangling");
  // A named pipe is a non-regular file that must report false. The call is asserted because its
  // case depends on the pipe existing.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::u16string path;
    bool exists;
  };
  // A trailing '/' after a file name fails. So does a zero unit, even though the text before it
  // names an existing file.
  const Case cases[] = {
      {u16(dir / "file.txt"), true},   {u16(dir.path()) + u"/\u00E9t\u00E9 \u2713.png", true},
      {u16(dir / "link"), true},       {u16(dir / "folder"), false},
      {u16(dir / "dangling"), false},  {u16(dir / "fifo"), false},
      {u16(dir / "none"), false},      {u"", false},
      {u16(dir / "file.txt/"), false}, {u16(dir / "file.txt") + kCut, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fileExists(c.path), c.exists) << platform::utf16ToUtf8(c.path);
}

TEST_F(FileOps, CreateFolderTreeSucceedsOnlyWhenTheWholePathIsAFolder) {
  writeFile(dir / "file", "x");
  struct Case {
    std::u16string path;
    bool ok;
  };
  const Case cases[] = {
      {u16(dir / "a/b/c"), true},
      {u16(dir / "a/b/c/"), true},  // already there
      {u16(dir / "new") + u"/\u00E9/d\\e/", true},
      {u"", true},
      {u16(dir / "file"), false},
      {u16(dir / "file/sub"), false},
      {u"/proc/zelk-cannot-create/x", false},
      {u16(dir / "cut") + kCut, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(createFolderTree(c.path), c.ok) << platform::utf16ToUtf8(c.path);
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir / "new/\xC3\xA9/d\\e"));
  // The zero-unit case must not create the text before the zero, so the path was refused whole
  // rather than cut short.
  EXPECT_FALSE(fs::exists(dir / "cut"));
  EXPECT_EQ(readFile(dir / "file"), "x");
}

TEST_F(FileOps, CopyFileIntoFolder) {
  writeFile(dir / "src/tex \xE2\x9C\x93.png", "pixels");
  fs::create_directories(dir / "out");
  // A folder already at the target name makes the copy fail instead of being replaced.
  fs::create_directories(dir / "blocked/tex \xE2\x9C\x93.png");  // a folder where the copy would go
  writeFile(dir / "notafolder", "x");
  const std::u16string source = u16(dir / "src/tex \xE2\x9C\x93.png");
  struct Case {
    const char* what;
    std::u16string source, folder;
    bool ok;
  };
  const Case cases[] = {
      {"folder without trailing separator", source, u16(dir / "out"), true},
      {"folder with trailing separator", source, u16(dir / "out") + u"/", true},
      {"onto itself", source, u16(dir / "src"), true},
      {"missing folder", source, u16(dir / "none"), false},
      {"folder is a file", source, u16(dir / "notafolder"), false},
      {"empty folder", source, u"", false},
      {"missing source", u16(dir / "src/none.png"), u16(dir / "out"), false},
      {"source is a folder", u16(dir / "src"), u16(dir / "out"), false},
      {"target cannot be created", source, u16(dir / "blocked"), false},
      {"zero unit in the folder", source, u16(dir / "out") + kCut, false},
      {"zero unit in the source", source + kCut, u16(dir / "out"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(copyFileIntoFolder(c.source, c.folder), c.ok) << c.what;
  EXPECT_EQ(readFile(dir / "out/tex \xE2\x9C\x93.png"), "pixels");
  EXPECT_EQ(readFile(dir / "src/tex \xE2\x9C\x93.png"), "pixels");
  EXPECT_FALSE(fs::exists(dir / "none"));
  // Both successful copies into "out" wrote the same name, and no failing case added anything, so
  // exactly one entry remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

TEST_F(FileOps, DeleteTreeRemovesExactlyThePathGiven) {
  writeFile(dir / "tree/a/b.txt", "x");
  writeFile(dir / "tree/c.txt", "x");
  writeFile(dir / "file.txt", "x");
  writeFile(dir / "kept/inside.txt", "keep");
  fs::create_directories(dir / "kept/sub");
  fs::create_directory_symlink(dir / "kept", dir / "link");
  writeFile(dir / "wild/*", "star");
  writeFile(dir / "wild/other.txt", "other");
  struct Case {
    std::u16string path;
    bool ok;
  };
  // Paths ending in "." or "..", the root in either form, and "/tmp/.." are all refused. A '*' is
  // taken literally, not as a pattern.
  const Case cases[] = {
      {u16(dir / "tree"), true},
      {u16(dir / "file.txt"), true},
      {u16(dir / "link"), true},
      {u16(dir / "wild/*"), true},
      {u16(dir / "missing"), false},
      {u"", false},
      {u"/", false},
      {u"//", false},
      {u"/tmp/..", false},
      {u16(dir / "kept") + kCut, false},
      {u16(dir / "kept/sub/.."), false},
      {u16(dir / "kept/."), false},
  };
  for (const auto& c : cases) EXPECT_EQ(deleteTree(c.path), c.ok) << platform::utf16ToUtf8(c.path);
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_FALSE(fs::exists(dir / "file.txt"));
  // symlink_status looks at the link itself; exists() would follow it to the kept folder.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
  // Deleting the link removed only the link, and its target folder kept its contents.
  EXPECT_EQ(readFile(dir / "kept/inside.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(dir / "kept/sub"));
  EXPECT_EQ(readFile(dir / "wild/other.txt"), "other");
}

}  // namespace
