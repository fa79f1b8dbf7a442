// The material collection file, the package info and the project packages: their bytes, the
// textures they take, and that every failed step reports false and leaves no working folder.
#include "bridge/session/ProjectPackage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

#include <csignal>
#include <thread>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bridge/material/Material.h"
#include "bridge/material/ZelkMaterial.h"
#include "bridge/session/ZelkSync.h"
#include "platform/NativePath.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using zelktest::readFile;
using zelktest::writeFile;

std::u16string u16(const fs::path& path) { return platform::fromNativePath(path); }

const Transform kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const std::regex kInfoWithoutInstances(R"(\{"productID":"[0-9A-F]{32}"\})");

// Entry name -> content of every entry of a zip archive, in archive order.
std::vector<std::pair<std::string, std::string>> zipEntries(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    std::string content(stat.size, '\0');
    if (zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
      zip_fread(file, content.data(), content.size());
      zip_fclose(file);
    }
    entries.emplace_back(stat.name, content);
  }
  zip_discard(archive);
  return entries;
}

std::vector<std::string> namesOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.first);
  return names;
}

std::vector<std::string> folderContent(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Caps the size of every file this process writes, as a full disk would, until destroyed.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the cap fails with EFBIG instead
    const rlimit capped{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &capped);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

// A scene model in a scratch folder, with the builders the package tests need.
struct PackageScene {
  PackageScene() { sync.setModel(std::make_unique<ExportData>()); }

  void addPlain(const std::u16string& name, const std::u16string& xml) {
    sync.model()->materials.insert(name, std::make_shared<Material>(name, xml));
  }
  // One mesh of `triangles` triangles with material `material`, placed once at `path`.
  Instance* addNode(const std::u16string& mesh, const std::u16string& material,
                    const std::u16string& path, std::size_t triangles = 1) {
    std::vector<int32_t> indices(3 * triangles);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int32_t>(i);
    std::vector<float> positions(9 * triangles);
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<float>(i % 977);
    sync.model()->addMesh(mesh, std::move(positions), {}, std::vector<float>(6 * triangles), {},
                          std::move(indices));
    return sync.model()->addInstance(mesh, material, kIdentity, path);
  }
  void setText(const std::u16string& material, const std::u16string& name, const fs::path& file) {
    auto* templated = dynamic_cast<ZelkMaterial*>(sync.model()->material(material));
    ASSERT_NE(templated, nullptr);
    const std::u16string text = u16(file);
    templated->setStringProperty(name, text.c_str(), text.size() + 1);
  }

  zelktest::ScratchFolder dir;
  ZelkSync sync;
};

class Package : public ::testing::Test, protected PackageScene {};

TEST_F(Package, MaterialCollectionTextAndFileBytes) {
  struct Case {
    MaterialVersion version;
    std::vector<std::pair<std::u16string, std::u16string>> materials;
    std::string file;
  };
  const Case cases[] = {
      {MAT_V1, {{u"a", u"<a>\n</a>\n"}, {u"b", u"<b/>"}}, "<a>\r\n</a>\r\n<b/>"},
      {MAT_V2, {}, "<ZelkMaterials_2>\r\n</ZelkMaterials_2>\r\n"},
      {MAT_V2,
       {{u"\u20AC", u"<\u20AC/>\n"}},
       "<ZelkMaterials_2>\r\n<\xE2\x82\xAC/>\r\n</ZelkMaterials_2>\r\n"},
  };
  for (const Case& c : cases) {
    ZelkSync engine;
    engine.setModel(std::make_unique<ExportData>());
    engine.setMaterialVersion(c.version);
    for (const auto& [name, xml] : c.materials) {
      engine.model()->materials.insert(name, std::make_shared<Material>(name, xml));
    }
    const fs::path file = dir / "zelkmaterial.xml";
    EXPECT_TRUE(engine.saveMaterialToFile(u16(file)));
    EXPECT_EQ(readFile(file), c.file);
  }

  // Template materials write their own sections, in table order with the plain ones.
  sync.setMaterialVersion(MAT_V1);
  addPlain(u"plain", u"<p/>");
  ZelkMaterial* templated = sync.model()->addZelkMaterial(u"t");
  EXPECT_EQ(sync.materialsXml(), u"<p/>" + templated->xml());
}

TEST_F(Package, InfoListsEveryInstanceWithItsMaterialAndANewProductId) {
  EXPECT_TRUE(std::regex_match(sync.packageInfoJson(), kInfoWithoutInstances));
  addPlain(u"Red", u"<r/>");
  addNode(u"box", u"Red", u"/root/box");
  Instance* gone = addNode(u"cone", u"Red", u"/root/cone");
  sync.markDeleted(gone);  // still in the model until a live send: still listed

  const std::regex expected(
      R"re(\{"instanceIdArray":\["/root/box/Red","/root/cone/Red"\],"productID":"([0-9A-F]{32})"\})re");
  std::smatch first, second;
  const std::string a = sync.packageInfoJson(), b = sync.packageInfoJson();
  ASSERT_TRUE(std::regex_match(a, first, expected)) << a;
  ASSERT_TRUE(std::regex_match(b, second, expected)) << b;
  EXPECT_NE(first[1], second[1]);

  EXPECT_EQ(sync.savePackageInfo(u16(dir / "info.json")), "");
  EXPECT_TRUE(std::regex_match(readFile(dir / "info.json"), expected));
}

// The material file is a save of its own: one line per failure. The info file is only ever a
// step of a package, which reports for it: its cause, no line.
TEST_F(Package, TextFilesThatCannotBeWrittenReportFalse) {
  addPlain(u"M", u"<m/>");
  fs::create_directories(dir / "folder");
  const std::pair<fs::path, std::string> cases[] = {
      {dir / "missing/x", "No such file or directory"},
      {dir / "folder", "Is a directory"},
      {"/dev/full", "No space left on device"}};
  for (const auto& [path, cause] : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sync.saveMaterialToFile(u16(path))) << path;
    EXPECT_EQ(sync.savePackageInfo(u16(path)), cause) << path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "write material file fail! " + path.string() + ": " + cause + "\n");
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

// A pipe holds 64 KiB: past that the writes must wait for the reader instead of failing.
TEST_F(Package, MaterialFileOntoAFifoWaitsForASlowReader) {
  addPlain(u"M", u"<m>" + std::u16string(300000, u'x') + u"</m>");
  const fs::path fifo = dir / "fifo.xml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string received;
  std::thread slow([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    // End of file before the save has opened its end means "no writer yet", not the end: wait
    // for the first bytes (bounded), then read to the end. The reader closes its end itself, so
    // a save stuck in a write gets an error instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 && received.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      } else {
        break;
      }
    }
    ::close(reader);
  });
  EXPECT_TRUE(sync.saveMaterialToFile(u16(fifo)));
  slow.join();
  EXPECT_EQ(received, "<m>" + std::string(300000, 'x') + "</m>");
}

TEST_F(Package, TexturesAreRegularFilesOnlyAndOnlyWithVersion2) {
  writeFile(dir / "src/wood.png", "WOOD");
  fs::create_directories(dir / "src/folder.png");
  ASSERT_EQ(::mkfifo((dir / "src/fifo.png").c_str(), 0600), 0);
  addPlain(u"plain", u"<p/>");
  sync.model()->addZelkMaterial(u"t");
  setText(u"t", u"Base", dir / "src/wood.png");
  setText(u"t", u"Folder", dir / "src/folder.png");
  setText(u"t", u"Fifo", dir / "src/fifo.png");
  setText(u"t", u"Missing", dir / "src/missing.png");
  addNode(u"m", u"t", u"/n");

  const fs::path v1 = dir / "out/v1.zip", v2 = dir / "out/v2.zip";
  fs::create_directories(dir / "out");
  EXPECT_TRUE(saveToZelka(sync, u16(v1), false));
  sync.setMaterialVersion(MAT_V2);
  EXPECT_TRUE(saveToZelka(sync, u16(v2), true));

  EXPECT_EQ(namesOf(zipEntries(v1)),
            (std::vector<std::string>{"1.zelkmesh", "info.json", "textures/", "zelkmaterial.xml"}));
  const auto entries = zipEntries(v2);
  EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"1.zelkmesh", "info.json", "textures/",
                                                        "textures/wood.png", "zelkmaterial.xml"}));
  EXPECT_EQ(entries[3].second, "WOOD");
  EXPECT_EQ(folderContent(dir / "out"), (std::vector<std::string>{"v1.zip", "v2.zip"}));
}

TEST_F(Package, ExtPackageNamesTheCopyAfterTheFileNamesExtension) {
  struct Case {
    const char* source;  // below dir/src
    const char* entry;
  };
  const Case cases[] = {{"model.fbx", "1.fbx"},
                        {"model", "1.model"},
                        {"dir.v2/model", "1.model"},
                        {"a.b.obj", "1.obj"}};
  for (const Case& c : cases) {
    writeFile(dir / "src" / c.source, c.source);
    const fs::path target = dir / "ext.zip";
    testing::internal::CaptureStderr();
    const bool saved = saveExtToZelka(sync, u16(dir / "src" / c.source), u16(target));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no line for a package written";
    ASSERT_TRUE(saved) << c.source;
    const auto entries = zipEntries(target);
    EXPECT_EQ(namesOf(entries),
              (std::vector<std::string>{c.entry, "textures/", "zelkmaterial.xml"}))
        << c.source;
    EXPECT_EQ(entries[0].second, c.source);
  }
}

// Every step that fails: false, exactly one line (the step's text, the target, the cause), no
// working folder left, the old target intact.
TEST_F(Package, EveryFailedStepReportsFalseAndLeavesNothingBehind) {
  constexpr rlim_t kCap = 16 * 1024;
  struct Case {
    const char* name;
    const char* message;
    const char* cause;  // the end of the line; a copy's names the file it copies first
    std::function<void(PackageScene&)> setup;
    bool ext = false;
    std::string target = "out/scene.zip";
  };
  const Case cases[] = {
      {"folder of the target missing", "create texture dir fail!", "No such file or directory",
       [](PackageScene&) {}, false, "none/scene.zip"},
      {"texture copy", "copy texture fail!", "/big.png: File too large",
       [](PackageScene& p) {
         writeFile(p.dir / "big.png", std::string(4 * kCap, 'x'));
         p.sync.setMaterialVersion(MAT_V2);
         p.sync.model()->addZelkMaterial(u"t");
         p.setText(u"t", u"Base", p.dir / "big.png");
       }},
      {"scene file", "write 1.zelkmesh fail!", "File too large",
       [](PackageScene& p) { p.addNode(u"big", u"M", u"/big", 2000); }},
      {"material file", "write zelkmaterial.xml fail!", "File too large",
       // Three UTF-8 bytes per character in the XML file, two in the scene file.
       [](PackageScene& p) { p.addPlain(u"wide", std::u16string(7000, u'\u20AC')); }},
      {"info file", "write info.json fail!", "File too large",
       // Instance paths are in the info file only.
       [](PackageScene& p) { p.addNode(u"m", u"M", u"/" + std::u16string(2 * kCap, u'p')); }},
      {"zip", "compress file fail!", "Is a directory",
       [](PackageScene& p) { fs::create_directories(p.dir / "out/scene.zip"); }},
      {"zip past the cap", "compress file fail!", "Write error: File too large",
       // Two textures that do not compress, each below the cap, together above it.
       [](PackageScene& p) {
         p.sync.setMaterialVersion(MAT_V2);
         p.sync.model()->addZelkMaterial(u"t");
         std::uint32_t seed = 1;
         for (const char* name : {"a.png", "b.png"}) {
           std::string noise(3 * kCap / 4, '\0');
           for (char& byte : noise)
             byte = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
           writeFile(p.dir / name, noise);
           p.setText(u"t", platform::fromNativePath(name), p.dir / name);
         }
       }},
      {"ext file missing", "copy file fail!", "/src/model.fbx: No such file or directory",
       [](PackageScene&) {}, true},
      {"ext file a folder", "copy file fail!", "/src/model.fbx: not a regular file",
       [](PackageScene& p) { fs::create_directories(p.dir / "src/model.fbx"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageScene p;
    p.addPlain(u"M", u"<m/>");
    c.setup(p);
    fs::create_directories(p.dir / "out");
    const fs::path target = p.dir / c.target;
    if (fs::is_directory(target.parent_path()) && !fs::exists(target)) writeFile(target, "OLD");
    const auto before = folderContent(p.dir / "out");

    testing::internal::CaptureStderr();
    bool result;
    {
      FileSizeLimit cap(kCap);
      result = c.ext ? saveExtToZelka(p.sync, u16(p.dir / "src/model.fbx"), u16(target))
                     : saveToZelka(p.sync, u16(target), false);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result);
    const std::string start = std::string(c.message) + " " + target.string() + ": ";
    const std::string end = std::string(c.cause) + "\n";
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind(start, 0), 0u) << err;
    EXPECT_TRUE(err.size() >= end.size() &&
                err.compare(err.size() - end.size(), end.size(), end) == 0)
        << err;
    EXPECT_EQ(folderContent(p.dir / "out"), before);
    if (fs::is_regular_file(target)) {
      EXPECT_EQ(readFile(target), "OLD");
    }
  }
}

}  // namespace
