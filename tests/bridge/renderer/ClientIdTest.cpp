#include "bridge/renderer/ClientId.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/bridge/base/GuidText.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using zelktest::isGuidText;
using zelktest::readFile;
using zelktest::writeFile;

// Each test gets its own application-data folder, so parallel runs never share a cid.dat.
class ClientId : public ::testing::Test {
protected:
  void SetUp() override { cachedClientId().clear(); }
  void TearDown() override { cachedClientId().clear(); }

  // What a fresh process would see: no cached id yet.
  std::string idOfNewProcess() {
    cachedClientId().clear();
    getClientId();
    return cachedClientId();
  }

  zelktest::ScratchFolder dir;
  zelktest::EnvOverride xdg{"XDG_DATA_HOME", dir.path().string()};
  fs::path file = dir / "zelk_launcher/cid.dat";
};

TEST_F(ClientId, CreatedOnceThenReused) {
  EXPECT_EQ(clientIdFilePath(), fs::path(file).u16string());
  const std::string first = idOfNewProcess();
  ASSERT_TRUE(isGuidText(first)) << first;
  EXPECT_EQ(readFile(file), first) << "exactly the id, no line end";
  EXPECT_EQ(idOfNewProcess(), first);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "zelk_launcher"), fs::directory_iterator()),
            1)
      << "no temporary file left behind";
}

struct StoredCase {
  const char* what;
  std::string content;
  std::string id;  // "" = a new id must be generated and written
};

TEST_F(ClientId, ReadsTheFirstLineAndRegeneratesOnlyWhenItIsEmpty) {
  const StoredCase cases[] = {
      {"plain", "0123456789ABCDEF0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF"},
      {"first line only, CRLF", "ABC\r\nDEF\r\n", "ABC"},
      {"blanks around", "  abc-launcher-id \n", "abc-launcher-id"},
      {"empty file", "", ""},
      {"only a line end", "\r\n", ""},
      {"blank first line", "   \nXYZ", ""},
  };
  for (const auto& c : cases) {
    writeFile(file, c.content);
    const std::string id = idOfNewProcess();
    if (c.id.empty()) {
      EXPECT_TRUE(isGuidText(id)) << c.what << ": " << id;
      EXPECT_EQ(readFile(file), id) << c.what;
    } else {
      EXPECT_EQ(id, c.id) << c.what;
      EXPECT_EQ(readFile(file), c.content) << c.what << ": a stored id is never rewritten";
    }
  }
}

// No usable folder: the id still exists for this process, and nothing is written anywhere
// (least of all at the filesystem root).
TEST_F(ClientId, WithoutAWritableFolderTheIdLivesInMemory) {
  writeFile(dir / "blocker", "a file where the folder should be");
  zelktest::EnvOverride blocked("XDG_DATA_HOME", (dir / "blocker").string());
  EXPECT_TRUE(isGuidText(idOfNewProcess()));
  EXPECT_EQ(readFile(dir / "blocker"), "a file where the folder should be");
  EXPECT_FALSE(writeClientId(clientIdFilePath()));

  zelktest::EnvOverride noXdg("XDG_DATA_HOME", std::nullopt);
  zelktest::EnvOverride noHome("HOME", std::nullopt);
  EXPECT_EQ(clientIdFilePath(), u"");
  EXPECT_TRUE(isGuidText(idOfNewProcess()));
  EXPECT_FALSE(writeClientId(u""));
  EXPECT_FALSE(fs::exists("/zelk_launcher"));
}

// A fifo in place of the file is not a stored id: reading it must not wait for a writer.
TEST_F(ClientId, AFifoInPlaceOfTheFileNeverBlocks) {
  fs::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const int result = zelktest::runInChild([] {
    getClientId();
    return isGuidText(cachedClientId()) ? 0 : 1;
  });
  EXPECT_EQ(result, 0) << "-1: getClientId blocked on the fifo";
  EXPECT_TRUE(fs::is_fifo(file));
}

TEST_F(ClientId, WriteClientIdNeverWritesAnEmptyId) {
  writeFile(file, "KEEP");
  cachedClientId().clear();
  EXPECT_FALSE(writeClientId(clientIdFilePath()));
  EXPECT_EQ(readFile(file), "KEEP");
  cachedClientId() = "NEW";
  EXPECT_TRUE(writeClientId(clientIdFilePath()));
  EXPECT_EQ(readFile(file), "NEW");
}

// Several first runs at once all end up with the id that is in the file.
TEST_F(ClientId, ConcurrentFirstRunsAgree) {
  constexpr int kProcesses = 8;
  int pipes[kProcesses][2];
  for (auto& p : pipes) {
    ASSERT_EQ(::pipe(p), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      getClientId();
      const std::string& id = cachedClientId();
      const bool ok = ::write(p[1], id.data(), id.size()) == static_cast<ssize_t>(id.size());
      ::_exit(ok ? 0 : 1);
    }
    ::close(p[1]);
  }
  for (auto& p : pipes) {
    char buffer[64] = {};
    const ssize_t n = ::read(p[0], buffer, sizeof buffer);
    ::close(p[0]);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), readFile(file));
  }
  while (::wait(nullptr) > 0) {
  }
  EXPECT_TRUE(isGuidText(readFile(file)));
}

}  // namespace
