/*
 * Adds an instance after making sure its material exists, first creating a default material of the
 * kind the material version calls for.
 */
#include "bridge/scene/FallbackMaterial.h"

#include <memory>

#include "bridge/material/Material.h"
#include "bridge/material/MaterialNames.h"
#include "bridge/material/ZelkMaterial.h"

// Checks the stated length of the fallback XML at compile time.
static_assert(std::char_traits<char16_t>::length(kDefaultMaterialXml) == 473);

Instance* addInstanceWithMaterial(ExportData& model, MaterialVersion version,
                                  const std::u16string& meshName,
                                  const std::u16string& materialName, const Transform& transform,
                                  const std::u16string& path) {
  // The store name is computed once and serves both the existence check and the instance, so the
  // two always agree.
  const std::u16string name =
      materialName.empty() ? kNoMaterialName : materialStoreName(materialName);
  if (!model.hasMaterial(name)) {
    if (version == MAT_V1) {
      model.materials.insert(name, std::make_shared<Material>(name, kDefaultMaterialXml));
    } else if (version == MAT_V2) {
      model.addZelkMaterial(name);
    }
  }
  // With another version and no such material, this look-up fails and null is returned.
  return model.addInstance(meshName, name, transform, path);
}
