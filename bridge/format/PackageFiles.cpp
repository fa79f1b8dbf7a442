/*
 * Writes the package files for the renderer. The materials XML concatenates each material's xml()
 * text, wrapped in a root element only for MAT_V2, and is saved as UTF-8 with CRLF line ends. The
 * package info JSON holds a new product id and one id per instance. Each save returns the string
 * from writeFileSafely, or a fixed message when the path or JSON cannot be used.
 */
#include "bridge/format/PackageFiles.h"

#include <nlohmann/json.hpp>

#include "bridge/base/Guid.h"
#include "bridge/material/IZelkMaterial.h"
#include "platform/FileWrite.h"
#include "platform/NativePath.h"
#include "platform/TextCodec.h"

namespace {

[[nodiscard]] std::string saveText(const std::u16string& path, const std::string& text,
                                   platform::NewFile newFile) {
  const auto native = platform::nativePath(path);
  // An empty result means the path has no native form, so no write is attempted.
  if (!native) return "not a usable path";
  return platform::writeFileSafely(*native, text, newFile);
}

}  // namespace

std::u16string materialsXml(const ExportData& model, MaterialVersion version) {
  std::u16string text;
  const bool wrapped = version == MAT_V2;
  if (wrapped) text += u"<ZelkMaterials_2>\n";
  for (const auto& [name, material] : model.materials) text += material->xml();
  if (wrapped) text += u"</ZelkMaterials_2>\n";
  return text;
}

std::string saveMaterialFile(const std::u16string& path, const std::u16string& xml,
                             platform::NewFile newFile) {
  const std::string utf8 = platform::utf16ToUtf8(xml);
  // The renderer reads the file as written by a text-mode stream on its own platform.
  std::string text;
  // Reserves about one extra byte per 16 for the inserted carriage returns.
  text.reserve(utf8.size() + utf8.size() / 16);
  for (const char c : utf8) {
    // Each line feed becomes a CR LF pair, so "a\nb\n" is written as "a\r\nb\r\n".
    if (c == '\n') text += '\r';
    text += c;
  }
  return saveText(path, text, newFile);
}

std::string packageInfoJson(const ExportData* model) {
  const std::string productId = newGuidHex();
  // Without a product id the result is empty, which savePackageInfoFile reports as "no product
  // id".
  if (productId.empty()) return {};
  // nlohmann's default object keeps its keys sorted by byte value, the order the file needs.
  nlohmann::json info;
  info["productID"] = productId;
  if (model != nullptr && !model->instances.empty()) {
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& instance : model->instances) {
      // The instance path, a slash, then the material name when there is one: "a/b" with material
      // "Steel" gives "a/b/Steel", and "a/b/" without a material.
      std::u16string id = instance->path + u"/";
      if (instance->material) id += instance->material->name();
      ids.push_back(platform::utf16ToUtf8(id));
    }
    info["instanceIdArray"] = std::move(ids);
  }
  return info.dump();
}

std::string savePackageInfoFile(const std::u16string& path, const std::string& json) {
  if (json.empty()) return "no product id";
  // Saved with NewFile::OwnerOnly.
  return saveText(path, json, platform::NewFile::OwnerOnly);
}
