/*
 * Implements the host-facing material operations, each passing the host's name through
 * materialStoreName before it touches the material table. putPlainMaterial is built from the add
 * and lookup helpers. copyMaterialTextures collects the texture paths of template materials into a
 * set before copying.
 */
#include "bridge/scene/SceneMaterials.h"

#include <memory>
#include <unordered_map>

#include "bridge/base/FileOps.h"
#include "bridge/material/Material.h"
#include "bridge/material/MaterialNames.h"
#include "bridge/base/Paths.h"
#include "bridge/material/ZelkMaterial.h"
#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"

void addPlainMaterial(ExportData& model, const std::u16string& name,
                      const std::u16string& xmlSection) {
  std::u16string stored = materialStoreName(name);
  // An existing entry, plain or template, is left exactly as it was.
  if (model.hasMaterial(stored)) return;
  auto material = std::make_shared<Material>(stored, xmlSection);
  model.materials.insert(std::move(stored), std::move(material));
}

bool hasMaterialNamed(const ExportData& model, const std::u16string& name) {
  return model.hasMaterial(materialStoreName(name));
}

ZelkMaterial* addTemplateMaterial(ExportData& model, const std::u16string& name) {
  return model.addZelkMaterial(materialStoreName(name));
}

ZelkMaterial* templateMaterial(const ExportData& model, const std::u16string& name) {
  return dynamic_cast<ZelkMaterial*>(model.material(materialStoreName(name)));
}

bool copyMaterialTextures(const ExportData& model, MaterialVersion version,
                          const std::u16string& folder, std::string* cause) {
  if (version != MAT_V2) return true;
  // A path shared by several template materials is stored once, so it is copied once.
  OrderedSet<std::u16string> sources;
  for (const auto& [name, material] : model.materials) {
    if (const auto* templated = dynamic_cast<const ZelkMaterial*>(material.get())) {
      for (const std::u16string& path : templated->texturePaths()) sources.insert(path);
    }
  }
  // This map only feeds the diagnostic, and every source is still copied. Moving the entry to the
  // later source keeps later messages right: with a/t.png, b/t.png and c/t.png, the third message
  // says c replaces b.
  std::unordered_map<std::u16string, const std::u16string*> copiedAs;  // file name -> source
  for (const std::u16string& source : sources) {
    const auto [earlier, fresh] = copiedAs.try_emplace(fileNameOf(source), &source);
    if (!fresh) {
      platform::diagLine(platform::DiagStream::Err, "texture \"" + platform::utf16ToUtf8(source) +
                                                        "\" replaces \"" +
                                                        platform::utf16ToUtf8(*earlier->second) +
                                                        "\": both have the same file name");
      earlier->second = &source;
    }
    std::string failure;
    if (!copyFileIntoFolder(source, folder, &failure, platform::NewFile::OwnerOnly)) {
      // Textures copied before the failure stay in the folder.
      if (cause != nullptr) *cause = platform::utf16ToUtf8(source) + ": " + failure;
      return false;
    }
  }
  return true;
}

void putPlainMaterial(ExportData& model, const std::u16string& name,
                      const std::u16string& xmlSection) {
  if (!hasMaterialNamed(model, name)) {
    addPlainMaterial(model, name, xmlSection);
  } else if (auto* plain = dynamic_cast<Material*>(model.material(materialStoreName(name)))) {
    plain->setXml(xmlSection);
  }
}
