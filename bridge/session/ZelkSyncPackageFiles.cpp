// The engine's text files of a project package; the files themselves are format/PackageFiles'.
#include <string>

#include "bridge/format/PackageFiles.h"
#include "bridge/session/SaveReport.h"
#include "bridge/session/ZelkSync.h"

// Without a model the text is empty.
std::u16string ZelkSync::materialsXml() const {
  return exportData_ ? ::materialsXml(*exportData_, materialVersion_) : std::u16string();
}

std::string ZelkSync::writeMaterialFile(const std::u16string& path,
                                        platform::NewFile newFile) const {
  // The result is the save's error text. With no model, the empty XML is still written.
  return saveMaterialFile(path, materialsXml(), newFile);
}

bool ZelkSync::saveMaterialToFile(const std::u16string& path) const {
  // reportedSave turns the error text into the bool, under this message and path.
  return reportedSave("write material file fail!", path, writeMaterialFile(path));
}

// The model pointer may be null here.
std::string ZelkSync::packageInfoJson() const { return ::packageInfoJson(exportData_.get()); }

std::string ZelkSync::savePackageInfo(const std::u16string& path) const {
  return savePackageInfoFile(path, packageInfoJson());
}
