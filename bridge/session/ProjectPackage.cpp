#include "bridge/session/ProjectPackage.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "bridge/base/FileOps.h"
#include "bridge/base/Paths.h"
#include "bridge/format/ZipFolder.h"
#include "bridge/session/SaveReport.h"
#include "bridge/session/ZelkSync.h"
#include "platform/FileWrite.h"
#include "platform/FreshFolder.h"
#include "platform/NativePath.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace {

// The step of a build that failed: the fixed text the host is shown, why, and what the line
// names when that is not the target. False when the build went through.
struct Failed {
  Failed() = default;
  Failed(const char* text, std::string cause, std::u16string subject = {})
      : text(text), cause(std::move(cause)), subject(std::move(subject)) {}

  const char* text = nullptr;
  std::string cause;
  std::u16string subject;
  explicit operator bool() const { return text != nullptr; }
};

constexpr char kFolderFail[] = "create texture dir fail!";
// Every file of the working folder is the package's own.
constexpr platform::NewFile kOwnerOnly = platform::NewFile::OwnerOnly;

// The package's working folder, with everything in it its owner's alone whatever the umask;
// removed when the build ends, however it ends.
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
  // Creates the sub-folder `name`; "" or the cause.
  std::string createFolder(std::string_view name) const {
    return platform::createOwnerOnlyFolder(*path_ / name);
  }

private:
  std::optional<fs::path> path_;
};

// The folder the package is built in: beside the file it replaces or makes, or the system's
// temporary folder for a fifo or device (see platform::workingFolderOf).
[[nodiscard]] std::optional<fs::path> buildFolderFor(const std::u16string& target) {
  const auto native = platform::nativePath(target);
  if (!native) return std::nullopt;
  return platform::workingFolderOf(*native);
}

// The steps both packages share: a fresh working folder with the textures, then the files
// `writeContent(folder)` adds (returning its failed step, if any), then the zip. Prints
// nothing: the package reports its failed step once.
template <class WriteContent>
[[nodiscard]] Failed buildPackage(ZelkSync& engine, const std::u16string& target,
                                  WriteContent&& writeContent) {
  const auto parent = buildFolderFor(target);
  if (!parent) return {kFolderFail, "not a usable path"};
  const WorkingFolder folder(platform::createFreshFolder(*parent, kPackageTempPrefix));
  if (!folder) {
    // The system's temporary folder (for a fifo or device) is named: the target is not at fault.
    const bool beside = *parent != platform::systemTemporaryFolder();
    return {kFolderFail, std::strerror(errno),
            beside ? std::u16string() : platform::fromNativePath(*parent)};
  }
  std::string cause = folder.createFolder("textures");
  if (!cause.empty()) return {kFolderFail, cause};
  if (!engine.copyMaterialTextures(folder.file(u"textures"), &cause))
    return {"copy texture fail!", cause};
  if (Failed failed = writeContent(folder)) return failed;
  if (!zipFolder(folder.path(), target, &cause)) return {"compress file fail!", cause};
  return {};
}

// The step with the fixed text `text` failed when there is a cause.
Failed check(const char* text, std::string cause) {
  return {cause.empty() ? nullptr : text, std::move(cause)};
}

[[nodiscard]] Failed saveMaterials(const ZelkSync& engine, const WorkingFolder& folder) {
  return check("write zelkmaterial.xml fail!",
               engine.writeMaterialFile(folder.file(u"zelkmaterial.xml"), kOwnerOnly));
}

// True when the build went through; otherwise prints its failed step's one line.
[[nodiscard]] bool reported(const Failed& failed, const std::u16string& target) {
  return !failed ||
         reportedSave(failed.text, failed.subject.empty() ? target : failed.subject, failed.cause);
}

}  // namespace

bool saveToZelka(ZelkSync& engine, const std::u16string& target, bool processed) {
  const Failed failed = buildPackage(engine, target, [&](const WorkingFolder& folder) {
    const std::u16string scene = folder.file(u"1.zelkmesh");
    if (Failed failed = check("write 1.zelkmesh fail!",
                              processed ? engine.writeProcessedSceneFile(scene, kOwnerOnly)
                                        : engine.writeRawSceneFile(scene, kOwnerOnly)))
      return failed;
    if (Failed failed = saveMaterials(engine, folder)) return failed;
    return check("write info.json fail!", engine.savePackageInfo(folder.file(u"info.json")));
  });
  return reported(failed, target);
}

bool saveExtToZelka(ZelkSync& engine, const std::u16string& extFile, const std::u16string& target) {
  const Failed failed = buildPackage(engine, target, [&](const WorkingFolder& folder) -> Failed {
    // Taken from the file name alone, so the copy always lands in the working folder itself.
    const std::u16string name = fileNameOf(extFile);
    const auto dot = name.rfind(u'.');
    const std::u16string ext = dot == std::u16string::npos ? name : name.substr(dot + 1);
    std::string cause;
    if (!copyFile(extFile, folder.file(u"1." + ext), &cause, kOwnerOnly))
      return {"copy file fail!", platform::utf16ToUtf8(extFile) + ": " + cause};
    return saveMaterials(engine, folder);
  });
  return reported(failed, target);
}
