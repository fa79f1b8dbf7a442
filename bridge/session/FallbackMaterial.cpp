/*
 * Adds an instance and first makes sure its material exists. An empty name maps to
 * kNoMaterialName. A missing material becomes a default-XML plain material under MAT_V1 or an
 * empty template under MAT_V2.
 */
#include "bridge/session/FallbackMaterial.h"

#include <memory>

#include "bridge/material/Material.h"
#include "bridge/material/MaterialNames.h"
#include "bridge/material/ZelkMaterial.h"
#include "bridge/session/ZelkSync.h"

// Stops the build if the default XML's length changes.
static_assert(std::char_traits<char16_t>::length(kDefaultMaterialXml) == 473);

Instance* addInstanceWithMaterial(ZelkSync& sync, const std::u16string& meshName,
                                  const std::u16string& materialName, const Transform& transform,
                                  const std::u16string& path) {
  ExportData* model = sync.exportData.get();
  if (!model) return nullptr;
  const std::u16string name = materialName.empty() ? kNoMaterialName : materialStoreName(materialName);
  if (!model->hasMaterial(name)) {
    if (sync.materialVersion == MAT_V1) {
      model->materials.insert(name, std::make_shared<Material>(name, kDefaultMaterialXml));
    } else if (sync.materialVersion == MAT_V2) {
      model->addZelkMaterial(name);
    }
  }
  // Under any other version no material is created, yet the instance is still added.
  return model->addInstance(meshName, name, transform, path);
}
