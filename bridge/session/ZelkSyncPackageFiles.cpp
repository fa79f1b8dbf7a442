// The engine's text files of a project package: the material collection and the info file.
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/base/FileOps.h"
#include "bridge/base/Guid.h"
#include "bridge/material/IZelkMaterial.h"
#include "bridge/session/ZelkSync.h"
#include "platform/TextCodec.h"

std::u16string ZelkSync::materialsXml() const {
  std::u16string text;
  if (!exportData_) return text;
  const bool wrapped = materialVersion_ == MAT_V2;
  if (wrapped) text += u"<ZelkMaterials_2>\n";
  for (const auto& [name, material] : exportData_->materials) text += material->xml();
  if (wrapped) text += u"</ZelkMaterials_2>\n";
  return text;
}

bool ZelkSync::saveMaterialToFile(const std::u16string& path) const {
  const std::string utf8 = platform::utf16ToUtf8(materialsXml());
  // The renderer reads the file as written by a text-mode stream on its own platform.
  std::string text;
  text.reserve(utf8.size() + utf8.size() / 16);
  for (const char c : utf8) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return writeWholeFile(path, text);
}

std::string ZelkSync::packageInfoJson() const {
  const std::string productId = newGuidHex();
  if (productId.empty()) return {};
  // nlohmann's default object keeps its keys sorted by byte value, the order the file needs.
  nlohmann::json info;
  info["productID"] = productId;
  if (exportData_ && !exportData_->instances.empty()) {
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& instance : exportData_->instances) {
      std::u16string id = instance->path + u"/";
      if (instance->material) id += instance->material->name();
      ids.push_back(platform::utf16ToUtf8(id));
    }
    info["instanceIdArray"] = std::move(ids);
  }
  return info.dump();
}

bool ZelkSync::savePackageInfo(const std::u16string& path) const {
  const std::string json = packageInfoJson();
  return !json.empty() && writeWholeFile(path, json);
}
