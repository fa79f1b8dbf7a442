/*
 * Packs real folder trees with zipFolder and reads each archive back with Python's zipfile, run as
 * a child process, so the reader shares no code with the writer. Each test works inside a
 * ScratchFolder. zipHolds writes the check script there and passes the archive, the source root
 * and the expected entry names as arguments, returning the script's output on failure. The cases
 * cover quoted and non-ASCII names, a symlink and a FIFO, byte-identical repeats, target names
 * near the 255-byte limit, and failures that must leave an existing target untouched.
 */
#include "bridge/format/ZipFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/NativePath.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using zelktest::readFile;
using zelktest::writeFile;

// Converts a native path to the UTF-16 form that zipFolder takes.
std::u16string u16(const fs::path& path) { return platform::fromNativePath(path); }

// Reads the archive back with Python's zipfile, an independent reader: the entry names in
// order (decoded as UTF-8 only when the entry says so), every file deflated at the maximum
// level and equal to its source, folders as folder entries.
const char* const kCheckScript = R"PY(
import os, sys, zipfile
zpath, root, *expected = sys.argv[1:]
with zipfile.ZipFile(zpath) as z:
    assert z.testzip() is None, "bad CRC"
    names = z.namelist()
    assert names == expected, (names, expected)
    for info in z.infolist():
        source = os.path.join(root, info.filename)
        if info.is_dir():
            assert os.path.isdir(source), info.filename
            continue
        assert info.compress_type == zipfile.ZIP_DEFLATED, (info.filename, info.compress_type)
        assert info.flag_bits & 6 == 2, ("not level 9", info.filename, info.flag_bits)
        with open(source, "rb") as f:
            assert z.read(info) == f.read(), ("content differs", info.filename)
print("ok")
)PY";

class ZipFolder : public ::testing::Test {
protected:
  // Runs the check; returns Python's report on failure.
  ::testing::AssertionResult zipHolds(const fs::path& zip, const fs::path& root,
                                      const std::vector<std::string>& names) {
    // The script is rewritten on every call, so each check runs the same code whatever earlier
    // calls left behind.
    writeFile(dir / "check.py", kCheckScript);
    // The arguments go straight to the process, not through a shell, so quotes and spaces in paths
    // need no escaping.
    std::vector<std::string> argv{"/usr/bin/python3", (dir / "check.py").string(), zip.string(),
                                  root.string()};
    argv.insert(argv.end(), names.begin(), names.end());
    const fs::path report = dir / "check.out";
    // runProcess sends the child's output to the report file, which is read back only on failure.
    const int code = zelktest::runProcess(argv, report);
    if (code == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "zipfile check failed (" << code << "): " << readFile(report);
  }

  zelktest::ScratchFolder dir;
};

TEST_F(ZipFolder, PacksAFolderTreeWithRelativeUtf8NamesAndDeflate9) {
  // Quotes and spaces in the root name test that the entry names stay relative to the root and
  // never include it.
  const fs::path root = dir / "pkg \"q\" 'x'";
  std::string mesh(300000, '\0');
  for (std::size_t i = 0; i < mesh.size(); ++i)
    mesh[i] = static_cast<char>(i % 7 == 0 ? (i * 2654435761u) >> 13 : i % 251);
  writeFile(root / "1.zelkmesh", mesh);
  writeFile(root / "zelkmaterial.xml", "<ZelkMaterials_2>\r\n</ZelkMaterials_2>\r\n");
  writeFile(root / "info.json", "{\"productId\":\"x\"}");
  writeFile(root / "textures/a.png", "png");
  writeFile(root / "textures/\xC3\xBCn\xC3\xAF \xE2\x9C\x93.png", "unicode");
  fs::create_directories(root / "textures/empty");
  writeFile(dir / "outside.png", "linked");
  // The link points outside the root; the script checks its entry against the bytes read through
  // the link.
  fs::create_symlink(dir / "outside.png", root / "textures/link.png");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);  // must be skipped, not block the zip

  const fs::path zip = dir / "out.zip";
  // An existing file at the target must be replaced by the new archive.
  writeFile(zip, "an older file at the target");
  ASSERT_TRUE(zipFolder(u16(root), u16(zip)));
  // The names are in byte order, folders end in "/", the FIFO is absent, and the symlink appears
  // as an ordinary file.
  EXPECT_TRUE(zipHolds(
      zip, root,
      {"1.zelkmesh", "info.json", "textures/", "textures/a.png", "textures/empty/",
       "textures/link.png", "textures/\xC3\xBCn\xC3\xAF \xE2\x9C\x93.png", "zelkmaterial.xml"}));
  // The same folder gives the same archive bytes: nothing depends on directory order or on
  // the clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // past the 2 s zip time step
  const fs::path again = dir / "again.zip";
  // A trailing slash on the folder must not change the entry names or any other byte.
  ASSERT_TRUE(zipFolder(u16(root) + u"/", u16(again)));
  EXPECT_TRUE(readFile(zip) == readFile(again));
}

TEST_F(ZipFolder, EmptyFolderGivesAnEmptyArchive) {
  fs::create_directories(dir / "empty");
  ASSERT_TRUE(zipFolder(u16(dir / "empty"), u16(dir / "empty.zip")));
  // An empty folder gives a valid archive with no entries at all.
  EXPECT_TRUE(zipHolds(dir / "empty.zip", dir / "empty", {}));
}

// A target whose name is near the file-name limit (255 bytes) must not fail for want of room
// for a temporary name derived from it.
TEST_F(ZipFolder, TargetNamesUpToTheFileNameLimit) {
  writeFile(dir / "src/a.txt", "a");
  fs::create_directories(dir / "empty");
  for (const std::size_t length : {249u, 251u, 253u, 255u}) {
    // length-4 copies of 'z' plus ".zip" give a name of exactly length bytes; for example, 255
    // gives 251 z's.
    const fs::path zip = dir / (std::string(length - 4, 'z') + ".zip");
    EXPECT_TRUE(zipFolder(u16(dir / "src"), u16(zip))) << length;
    EXPECT_TRUE(zipHolds(zip, dir / "src", {"a.txt"})) << length;
    // The empty folder's archive replaces the previous one at the same long name.
    EXPECT_TRUE(zipFolder(u16(dir / "empty"), u16(zip))) << length << ", empty folder";
    EXPECT_TRUE(zipHolds(zip, dir / "empty", {})) << length;
    fs::remove(zip);
  }
  // Only the two sources and the script's check.* files may remain, so no temporary file may
  // outlive zipFolder.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "src" || name == "empty" || name.rfind("check.", 0) == 0)
        << "left behind: " << name;
  }
}

TEST_F(ZipFolder, FailuresLeaveTheTargetAsItWas) {
  writeFile(dir / "src/a.txt", "a");
  writeFile(dir / "file", "x");
  fs::create_directories(dir / "adir");
  writeFile(dir / "old.zip", "old");
  struct Case {
    const char* what;
    std::u16string folder, zip;
  };
  // Each case fails on the source, on the target or on a name no native path can hold.
  const Case cases[] = {
      {"missing folder", u16(dir / "none"), u16(dir / "old.zip")},
      {"folder is a file", u16(dir / "file"), u16(dir / "old.zip")},
      {"empty folder name", u"", u16(dir / "old.zip")},
      {"target is a folder", u16(dir / "src"), u16(dir / "adir")},
      {"target folder missing", u16(dir / "src"), u16(dir / "none/x.zip")},
      {"target not writable", u16(dir / "src"), u"/proc/zelk-test.zip"},
      {"empty target", u16(dir / "src"), u""},
      {"zero unit in the target", u16(dir / "src"),
       u16(dir / "old.zip") + std::u16string(u"\0.x", 3)},
  };
  for (const auto& c : cases) EXPECT_FALSE(zipFolder(c.folder, c.zip)) << c.what;
  // None of the failures touched old.zip, replaced the adir folder or created the missing none
  // folder.
  EXPECT_EQ(readFile(dir / "old.zip"), "old");
  EXPECT_TRUE(fs::is_directory(dir / "adir"));
  EXPECT_FALSE(fs::exists(dir / "none"));
}

}  // namespace
