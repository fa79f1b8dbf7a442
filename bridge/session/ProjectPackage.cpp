#include "bridge/session/ProjectPackage.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "bridge/base/FileOps.h"
#include "bridge/base/Paths.h"
#include "bridge/session/ZelkSync.h"
#include "bridge/format/ZipFolder.h"
#include "platform/Diagnostics.h"
#include "platform/FreshFolder.h"
#include "platform/NativePath.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace {

bool fail(std::string_view message) {
  platform::diagLine(platform::DiagStream::Err, message);
  return false;
}

// The package's working folder; removed when the build ends, however it ends.
class WorkingFolder {
public:
  explicit WorkingFolder(std::optional<fs::path> path) : path_(std::move(path)) {}
  ~WorkingFolder() {
    std::error_code ec;
    if (path_) fs::remove_all(*path_, ec);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  explicit operator bool() const { return path_.has_value(); }
  std::u16string path() const { return platform::fromNativePath(*path_); }
  std::u16string file(std::u16string_view name) const {
    return path() + u"/" + std::u16string(name);
  }

private:
  std::optional<fs::path> path_;
};

// The folder that holds `target`: "." for a bare file name.
std::optional<fs::path> folderOf(const std::u16string& target) {
  const auto native = platform::nativePath(target);
  if (!native) return std::nullopt;
  fs::path parent = native->parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The steps both packages share: a fresh working folder with the textures, then the files
// `writeContent(folder)` adds (false when one failed; it reports), then the zip.
template <class WriteContent>
bool buildPackage(ZelkSync& engine, const std::u16string& target, WriteContent&& writeContent) {
  const auto parent = folderOf(target);
  const WorkingFolder folder(parent ? platform::createFreshFolder(*parent, kPackageTempPrefix)
                                    : std::nullopt);
  if (!folder || !createFolderTree(folder.file(u"textures")))
    return fail("create texture dir fail!");
  if (!engine.copyMaterialTextures(folder.file(u"textures"))) return fail("copy texture fail!");
  if (!writeContent(folder)) return false;
  if (!zipFolder(folder.path(), target)) return fail("compress file fail!");
  return true;
}

bool saveMaterials(const ZelkSync& engine, const WorkingFolder& folder) {
  return engine.saveMaterialToFile(folder.file(u"zelkmaterial.xml")) ||
         fail("write zelkmaterial.xml fail!");
}

}  // namespace

bool saveToZelka(ZelkSync& engine, const std::u16string& target, bool processed) {
  return buildPackage(engine, target, [&](const WorkingFolder& folder) {
    const std::u16string scene = folder.file(u"1.zelkmesh");
    const int written = processed ? engine.saveProcessedToFile(scene) : engine.saveRawToFile(scene);
    if (written != 1) return fail("write 1.zelkmesh fail!");
    if (!saveMaterials(engine, folder)) return false;
    return engine.savePackageInfo(folder.file(u"info.json")) || fail("write info.json fail!");
  });
}

bool saveExtToZelka(ZelkSync& engine, const std::u16string& extFile, const std::u16string& target) {
  return buildPackage(engine, target, [&](const WorkingFolder& folder) {
    // Taken from the file name alone, so the copy always lands in the working folder itself.
    const std::u16string name = fileNameOf(extFile);
    const auto dot = name.rfind(u'.');
    const std::u16string ext = dot == std::u16string::npos ? name : name.substr(dot + 1);
    if (!copyFile(extFile, folder.file(u"1." + ext))) return fail("copy file fail!");
    return saveMaterials(engine, folder);
  });
}
