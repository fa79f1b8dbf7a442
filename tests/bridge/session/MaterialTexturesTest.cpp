// Texture files of template materials: which texts count as textures, in what order, and
// copying them into a package folder, failures included.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/material/ZelkMaterial.h"
#include "bridge/session/ZelkSync.h"
#include "platform/NativePath.h"
#include "platform/TextCodec.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using zelktest::readFile;
using zelktest::writeFile;

std::u16string u16(const fs::path& path) { return platform::fromNativePath(path); }

void setText(ZelkEntity& entity, const std::u16string& name, const std::u16string& text) {
  // The length passed counts the terminating null. The "Cut" test shows that text after an
  // embedded null is not part of the path.
  entity.setStringProperty(name, text.c_str(), text.size() + 1);
}

// The set is copied into a vector so that equality also checks the set's iteration order.
std::vector<std::u16string> listOf(const OrderedSet<std::u16string>& set) {
  return {set.begin(), set.end()};
}

// Names are sorted because directory_iterator gives no defined order.
std::vector<std::string> folderContent(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class Textures : public ::testing::Test {
protected:
  // The sources are three regular files plus a directory and a FIFO that are both named like .png
  // files; "out" starts empty. mkfifo returns 0 on success. MAT_V2 is set because texture copying
  // happens only in version two.
  Textures() {
    writeFile(dir / "src/a.png", "A");
    writeFile(dir / "src/b.png", "B");
    writeFile(dir / "src/c.png", "C");
    fs::create_directories(dir / "src/folder.png");
    fs::create_directories(dir / "out");
    EXPECT_EQ(::mkfifo((dir / "src/fifo.png").c_str(), 0600), 0);
    sync.setModel(std::make_unique<ExportData>());
    sync.setMaterialVersion(MAT_V2);
  }
  std::u16string src(const std::string& name) const { return u16(dir / "src" / name); }
  // addZelkMaterial creates a template material in the model, which is the only kind whose
  // textures count.
  ZelkMaterial* material(const std::u16string& name) { return sync.model()->addZelkMaterial(name); }

  zelktest::ScratchFolder dir;
  ZelkSync sync;
};

TEST_F(Textures, OnlyTextsNamingReadableRegularFilesAreCollectedOnce) {
  ZelkMaterial* m = material(u"m");
  setText(*m, u"Base", src("a.png"));
  setText(*m, u"Again", src("a.png"));  // the same file twice
  setText(*m, u"Cut", src("b.png") + std::u16string(u"\0junk", 5));
  setText(*m, u"Folder", src("folder.png"));
  setText(*m, u"Fifo", src("fifo.png"));
  setText(*m, u"Missing", src("none.png"));
  setText(*m, u"Empty", u"");
  m->setIntProperty(u"Count", 3);

  // The expected list follows the material's own property map order, because that order decides
  // the order of texturePaths. Base and Again name a.png and give it once; Cut gives b.png.
  // Folder, Fifo, Missing, Empty and the int Count give nothing.
  std::vector<std::u16string> expected;  // the property map's order, each file once
  for (const auto& [key, property] : m->properties()) {
    // This ternary maps every property other than Cut to a.png, but the condition below keeps only
    // Base, Again and Cut.
    const std::u16string path = property.name == u"Cut" ? src("b.png") : src("a.png");
    if ((property.name == u"Base" || property.name == u"Again" || property.name == u"Cut") &&
        std::find(expected.begin(), expected.end(), path) == expected.end()) {
      expected.push_back(path);
    }
  }
  EXPECT_EQ(listOf(m->texturePaths()), expected);
}

TEST_F(Textures, CopiesTheFilesOfTemplateMaterialsOnlyInVersionTwo) {
  // A texture path inside a plain material's XML is not collected, so the copy succeeds with an
  // empty folder.
  sync.addMaterial(u"plain", u"<Material><Texture>" + src("c.png") + u"</Texture></Material>");
  EXPECT_TRUE(sync.copyMaterialTextures(u16(dir / "out")));  // plain materials give nothing
  EXPECT_TRUE(folderContent(dir / "out").empty());

  setText(*material(u"one"), u"Base", src("a.png"));
  ZelkMaterial* two = material(u"two");
  setText(*two, u"Base", src("b.png"));
  setText(*two, u"Fifo", src("fifo.png"));
  setText(*two, u"Missing", src("none.png"));
  setText(*material(u"three"), u"Shared", src("a.png"));

  sync.setMaterialVersion(MAT_V1);
  // Version one reports success but copies nothing, even though three template materials name
  // files.
  EXPECT_TRUE(sync.copyMaterialTextures(u16(dir / "out")));
  EXPECT_TRUE(folderContent(dir / "out").empty());

  sync.setMaterialVersion(MAT_V2);
  // A trailing '/' on the folder is accepted. a.png is copied once although two materials use it.
  // The FIFO and the missing file are skipped without making the copy fail.
  EXPECT_TRUE(sync.copyMaterialTextures(u16(dir / "out") + u"/"));
  EXPECT_EQ(folderContent(dir / "out"), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(readFile(dir / "out/a.png"), "A");
  EXPECT_EQ(readFile(dir / "out/b.png"), "B");
}

TEST_F(Textures, FirstFailedCopyStopsAndIsReported) {
  setText(*material(u"first"), u"Base", src("a.png"));
  setText(*material(u"second"), u"Base", src("b.png"));
  setText(*material(u"third"), u"Base", src("c.png"));
  // A directory already sitting at out/b.png blocks that copy.
  fs::create_directories(dir / "out/b.png");  // a folder where the copy of b.png must go

  // Materials are handled in the order they were added, so a.png is copied first, b.png fails, and
  // c.png is never attempted.
  EXPECT_FALSE(sync.copyMaterialTextures(u16(dir / "out")));
  EXPECT_EQ(readFile(dir / "out/a.png"), "A");
  EXPECT_TRUE(fs::is_directory(dir / "out/b.png"));
  EXPECT_FALSE(fs::exists(dir / "out/c.png"));

  // Both a missing destination folder and a regular file given as the destination fail, and the
  // file is left untouched.
  EXPECT_FALSE(sync.copyMaterialTextures(u16(dir / "missing-folder")));
  writeFile(dir / "file", "x");
  EXPECT_FALSE(sync.copyMaterialTextures(u16(dir / "file")));
  EXPECT_EQ(readFile(dir / "file"), "x");
}

TEST_F(Textures, TextureAlreadyInTheFolderStaysIntact) {
  writeFile(dir / "out/in-place.png", "KEEP");
  // The source already lies in the destination folder, so copying must not truncate it.
  setText(*material(u"m"), u"Base", u16(dir / "out/in-place.png"));
  EXPECT_TRUE(sync.copyMaterialTextures(u16(dir / "out")));
  EXPECT_EQ(readFile(dir / "out/in-place.png"), "KEEP");
}

TEST_F(Textures, SameFileNameFromTwoFoldersIsReported) {
  writeFile(dir / "x/wood.png", "X");
  writeFile(dir / "y/wood.png", "Y");
  setText(*material(u"m1"), u"Base", u16(dir / "x/wood.png"));
  setText(*material(u"m2"), u"Base", u16(dir / "y/wood.png"));
  testing::internal::CaptureStderr();
  // A clash between equal file names is not a failure. It is reported on stderr with the second
  // path, and the later file's content "Y" ends up in the folder.
  EXPECT_TRUE(sync.copyMaterialTextures(u16(dir / "out")));
  const std::string diagnostic = testing::internal::GetCapturedStderr();
  EXPECT_NE(diagnostic.find("same file name"), std::string::npos) << diagnostic;
  EXPECT_NE(diagnostic.find("y/wood.png"), std::string::npos) << diagnostic;
  EXPECT_EQ(readFile(dir / "out/wood.png"), "Y");
}

}  // namespace
