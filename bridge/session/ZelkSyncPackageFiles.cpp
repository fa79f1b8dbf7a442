// The engine's text files of a project package; the files themselves are format/PackageFiles'.
#include <string>

#include "bridge/format/PackageFiles.h"
#include "bridge/session/ZelkSync.h"
#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"

namespace {

bool reported(const std::string& failure, const char* what, const std::u16string& path) {
  if (failure.empty()) return true;
  platform::diagLine(platform::DiagStream::Err, std::string("write ") + what + " fail! " +
                                                    platform::utf16ToUtf8(path) + ": " + failure);
  return false;
}

}  // namespace

std::u16string ZelkSync::materialsXml() const {
  return exportData_ ? ::materialsXml(*exportData_, materialVersion_) : std::u16string();
}

bool ZelkSync::saveMaterialToFile(const std::u16string& path) const {
  return reported(saveMaterialFile(path, materialsXml()), "material file", path);
}

std::string ZelkSync::packageInfoJson() const { return ::packageInfoJson(exportData_.get()); }

bool ZelkSync::savePackageInfo(const std::u16string& path) const {
  return reported(savePackageInfoFile(path, packageInfoJson()), "package info", path);
}
