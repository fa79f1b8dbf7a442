/*
 * Adds instances to the scene model under a material key, storing a default-XML material first
 * when that key is missing and the session is on MAT_V1.
 */
#include "bridge/InstanceWithMaterial.h"

#include <algorithm>
#include <memory>

#include "bridge/Material.h"
#include "bridge/ZelkSync.h"

const std::u16string defaultMaterialXml =
    u"<Material><Name>DEFAULT</Name><Type>Custom</Type><Opacity>1.00</Opacity>"
    u"<DiffuseColor>#FFFFFF</DiffuseColor><EmissiveColor>#FFFFFF</EmissiveColor>"
    u"<EmissiveStrength>0</EmissiveStrength><TintColor>#FFFFFF</TintColor>"
    u"<Roughness>0.40</Roughness><BumpAmount>0.10</BumpAmount><Metallic>0</Metallic>"
    u"<Specular>0.30</Specular><IndexOfRefraction>1.52</IndexOfRefraction>"
    u"<IsSolidGlass>false</IsSolidGlass><TextureWidth>1.00</TextureWidth>"
    u"<TextureHeight>1.00</TextureHeight></Material>";

// Works on a copy; for example "Wood/Oak" becomes "Wood@Oak".
std::u16string materialKey(const std::u16string& name) {
  std::u16string key = name;
  std::replace(key.begin(), key.end(), u'/', u'@');
  return key;
}

Instance* addInstanceWithMaterial(ZelkSync& sync, const std::u16string& meshName,
                                  const std::u16string& materialName, const Transform& transform,
                                  const std::u16string& path) {
  ExportData* model = sync.exportData.get();
  if (!model) return nullptr;
  // An empty name uses kNoMaterialName as it stands, without going through materialKey.
  const std::u16string key = materialName.empty() ? kNoMaterialName : materialKey(materialName);
  // In other material versions nothing is stored here, so the key may still be missing when
  // addInstance runs.
  if (!model->hasMaterial(key) && sync.materialVersion == MAT_V1) {
    model->materials.insert(key, std::make_shared<Material>(key, defaultMaterialXml));
  }
  return model->addInstance(meshName, key, transform, path);
}
