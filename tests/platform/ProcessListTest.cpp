#include "platform/ProcessList.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/Launcher.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// A folder laid out like /proc: argv[0] in cmdline, the truncated name in comm.
TEST(ProcessList, MatchesArgv0AndCommBaseNamesIgnoringCase) {
  zelktest::ScratchFolder proc;
  zelktest::writeFile(proc / "42/cmdline",
                      std::string("/opt/Zelk Render/zelk_launcher.exe\0-pluginFile=x\0", 49));
  zelktest::writeFile(proc / "42/comm", "zelk_launcher.e\n");
  zelktest::writeFile(proc / "43/comm", "yorp.exe\n");  // a kernel thread-like entry: no cmdline
  zelktest::writeFile(proc / "self/cmdline",
                      std::string("ghost.exe\0", 10));  // not a process folder
  const platform::ProcProcessList list(proc.path().string());
  struct Case {
    const char* name;
    bool running;
  };
  const Case cases[] = {
      {"zelk_launcher.exe", true}, {"ZELK_Launcher.EXE", true}, {"yorp.exe", true},
      {"Yorp.exe", true},          {"ghost.exe", false},        {"launcher.exe", false},
      {"-pluginFile=x", false},    {"Zelk Render", false},      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(list.isRunning(c.name), c.running) << c.name;
  EXPECT_FALSE(platform::ProcProcessList((proc / "missing").string()).isRunning("yorp.exe"));
}

// Real processes under names longer and shorter than comm's 15 bytes; once killed they must
// vanish from the list, which also shows that the launcher reaps its children.
TEST(ProcessList, SeesLaunchedProcessesUntilTheyEnd) {
  zelktest::ScratchFolder dir;
  const std::string tag = std::to_string(::getpid());
  const std::string shortName = "yorp" + tag + ".exe";
  const std::string longName = "zelk_launcher_" + tag + ".exe";
  ASSERT_GT(longName.size(), 15u);
  for (const std::string& name : {shortName, longName}) {
    fs::copy_file("/bin/sleep", dir / name);
    ASSERT_TRUE(
        platform::systemLauncher().launch((dir / name).string(), {"30"}, dir.path().string()));
  }
  const auto& list = platform::systemProcessList();
  for (const std::string& name : {shortName, longName}) {
    EXPECT_TRUE(zelktest::waitFor([&] { return list.isRunning(name); })) << name;
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(list.isRunning(upper)) << upper;
    EXPECT_FALSE(list.isRunning(name.substr(1))) << "a suffix is not the name";
  }
  // pkill-free clean-up: these two are ours, found through their own /proc entries.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe.parent_path() == dir.path()) ::kill(std::stoi(entry.path().filename()), SIGKILL);
  }
  for (const std::string& name : {shortName, longName})
    EXPECT_TRUE(zelktest::waitFor([&] { return !list.isRunning(name); }))
        << name << " still listed (zombie?)";
}

}  // namespace
