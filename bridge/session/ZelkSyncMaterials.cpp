// The engine's material operations.
#include <memory>
#include <unordered_map>

#include "bridge/session/FallbackMaterial.h"
#include "bridge/base/FileOps.h"
#include "bridge/material/Material.h"
#include "bridge/material/MaterialNames.h"
#include "bridge/base/Paths.h"
#include "bridge/material/ZelkMaterial.h"
#include "bridge/session/ZelkSync.h"
#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"

// Nothing happens without a model. Names go through materialStoreName, and an existing stored name
// keeps its first XML; putPlainMaterial is the way to replace it.
void ZelkSync::addMaterial(const std::u16string& name, const std::u16string& xmlSection) {
  if (!exportData) return;
  std::u16string stored = materialStoreName(name);
  if (exportData->hasMaterial(stored)) return;
  auto material = std::make_shared<Material>(stored, xmlSection);
  exportData->materials.insert(std::move(stored), std::move(material));
}

bool ZelkSync::hasMaterial(const std::u16string& name) const {
  return exportData && exportData->hasMaterial(materialStoreName(name));
}

ZelkMaterial* ZelkSync::addTemplateMaterial(const std::u16string& name) {
  return exportData ? exportData->addZelkMaterial(materialStoreName(name)) : nullptr;
}

ZelkMaterial* ZelkSync::templateMaterial(const std::u16string& name) const {
  // The dynamic_cast gives nullptr when the stored material is not a ZelkMaterial.
  return exportData ? dynamic_cast<ZelkMaterial*>(exportData->material(materialStoreName(name))) : nullptr;
}

Instance* ZelkSync::duplicateInstance(const Instance& source, const Transform& transform,
                                      const std::u16string& path) {
  // The copy refers to the source's mesh and material by name. Without either, nothing is added.
  if (!source.mesh || !source.material) return nullptr;
  return addInstanceWithMaterial(*this, source.mesh->name, source.material->name(), transform, path);
}

bool ZelkSync::copyMaterialTextures(const std::u16string& folder) const {
  // Textures are copied only for MAT_V2 with a model; otherwise the call succeeds without copying
  // anything.
  if (materialVersion != MAT_V2 || !exportData) return true;
  // The ordered set drops a texture path that several materials share, so each source is copied
  // once.
  OrderedSet<std::u16string> sources;
  for (const auto& [name, material] : exportData->materials) {
    if (const auto* templated = dynamic_cast<const ZelkMaterial*>(material.get())) {
      for (const std::u16string& path : templated->texturePaths()) sources.insert(path);
    }
  }
  // Two sources with the same file name, such as a/wood.png and b/wood.png, are both copied; the
  // diagnostic names the later one, and the map then points at it for any third source.
  std::unordered_map<std::u16string, const std::u16string*> copiedAs;  // file name -> source
  for (const std::u16string& source : sources) {
    const auto [earlier, fresh] = copiedAs.try_emplace(fileNameOf(source), &source);
    if (!fresh) {
      platform::diagLine(platform::DiagStream::Err,
                         "texture \"" + platform::utf16ToUtf8(source) + "\" replaces \"" +
                             platform::utf16ToUtf8(*earlier->second) +
                             "\": both have the same file name");
      earlier->second = &source;
    }
    // The first failed copy returns false at once, and files copied before it stay in the folder.
    if (!copyFileIntoFolder(source, folder)) return false;
  }
  return true;
}

bool ZelkSync::setMaterialVersion(int32_t version) {
  // Any other value is rejected and leaves the current version unchanged.
  if (version != MAT_V1 && version != MAT_V2) return false;
  materialVersion = static_cast<MaterialVersion>(version);
  return true;
}

void ZelkSync::putPlainMaterial(const std::u16string& name, const std::u16string& xmlSection) {
  if (!exportData) return;
  // An unknown name is added with this XML. A known one has its XML replaced only when the stored
  // object casts to Material; otherwise the call does nothing.
  if (!hasMaterial(name)) {
    addMaterial(name, xmlSection);
  } else if (auto* plain = dynamic_cast<Material*>(exportData->material(materialStoreName(name)))) {
    plain->setXml(xmlSection);
  }
}
