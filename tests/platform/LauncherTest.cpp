/*
 * Checks that SpawnLauncher starts a program by its path with its arguments in a given working
 * folder, and reports failure instead of starting what cannot run. A probe script writes its
 * working folder and whether descriptor 50 reached it, and the test waits for that report. A table
 * of bad programs, folders and arguments must each make launch return false.
 */
#include "platform/Launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// Making the script owner_all gives its owner execute permission, which the launch needs.
void writeScript(const fs::path& path, const std::string& body) {
  zelktest::writeFile(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
}

// The child runs in the given folder and inherits no descriptor above 2.
TEST(Launcher, ChildGetsWorkFolderAndNoInheritedDescriptors) {
  zelktest::ScratchFolder dir;
  fs::create_directory(dir / "work");
  writeScript(
      dir / "probe.sh",
      "out=\"$1\"\n"
      "pwd > \"$out.tmp\"\n"
      "if [ -e /proc/$$/fd/50 ]; then echo fd50-open; else echo fd50-closed; fi >> \"$out.tmp\"\n"
      "mv \"$out.tmp\" \"$out\"\n");
  // This descriptor is inherited across exec unless the launcher closes it in the child.
  const int leaked = ::dup2(STDERR_FILENO, 50);  // deliberately without close-on-exec
  ASSERT_EQ(leaked, 50);
  const fs::path report = dir / "report.txt";
  const bool started = platform::SpawnLauncher().launch((dir / "probe.sh").string(),
                                                        {report.string()}, (dir / "work").string());
  ::close(leaked);
  ASSERT_TRUE(started);
  // The script writes to a temporary file and renames it, so the report only appears once it is
  // whole.
  ASSERT_TRUE(zelktest::waitFor([&] { return fs::exists(report); }));
  EXPECT_EQ(zelktest::readFile(report), (dir / "work").string() + "\nfd50-closed\n");
}

TEST(Launcher, ReportsWhatCannotBeStarted) {
  zelktest::ScratchFolder dir;
  writeScript(dir / "ok.sh", "exit 0\n");
  zelktest::writeFile(dir / "plain.txt", "not a program");
  fs::create_directory(dir / "folder");
  struct Case {
    const char* what;
    std::string program, workFolder;
  };
  const Case cases[] = {
      {"empty program", "", ""},
      {"missing program", (dir / "none.sh").string(), ""},
      {"not executable", (dir / "plain.txt").string(), ""},
      {"a folder", (dir / "folder").string(), ""},
      {"bare name (no PATH search)", "sh", ""},
      {"missing work folder", (dir / "ok.sh").string(), (dir / "none").string()},
  };
  const platform::SpawnLauncher launcher;
  for (const auto& c : cases) EXPECT_FALSE(launcher.launch(c.program, {}, c.workFolder)) << c.what;
  // An argument with a zero byte cannot reach the program whole, so the launch refuses it.
  EXPECT_FALSE(launcher.launch("/bin/true", {std::string("a\0b", 3)}, ""))
      << "zero byte in an argument";
  // The 11 bytes are "/bin/true", a zero byte and 'x'.
  EXPECT_FALSE(launcher.launch(std::string("/bin/true\0x", 11), {}, ""))
      << "zero byte in the program";
  EXPECT_TRUE(launcher.launch("/bin/true", {}, dir.path().string()));
}

}  // namespace
