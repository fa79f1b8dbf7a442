#pragma once
// The fallback that gives every instance a material: a node whose material the scene model
// does not hold gets one made for it before its instance is added.
#include <string>

#include "bridge/base/ZelkEnums.h"
#include "bridge/scene/ExportData.h"
#include "bridge/scene/Instance.h"

// XML section of the fallback material in MAT_V1 (473 UTF-16 units, one line).
inline constexpr char16_t kDefaultMaterialXml[] =
    u"<Material><Name>DEFAULT</Name><Type>Custom</Type><Opacity>1.00</Opacity>"
    u"<DiffuseColor>#FFFFFF</DiffuseColor><EmissiveColor>#FFFFFF</EmissiveColor>"
    u"<EmissiveStrength>0</EmissiveStrength><TintColor>#FFFFFF</TintColor>"
    u"<Roughness>0.40</Roughness><BumpAmount>0.10</BumpAmount><Metallic>0</Metallic>"
    u"<Specular>0.30</Specular><IndexOfRefraction>1.52</IndexOfRefraction>"
    u"<IsSolidGlass>false</IsSolidGlass><TextureWidth>1.00</TextureWidth>"
    u"<TextureHeight>1.00</TextureHeight></Material>";

// Adds an instance of `meshName` with the material `materialName` ('/' stored as '@'; empty
// means "No Material") to `model`. When the model has no material of that name, one is made
// first, as `version` says: in MAT_V1 a plain material with kDefaultMaterialXml, in MAT_V2 a
// template material of type MT_CUSTOM without properties, with any other version none. An
// existing material of either kind is kept as it is. Returns the new instance; null when
// the mesh (or, with another version, the material) is unknown.
Instance* addInstanceWithMaterial(ExportData& model, MaterialVersion version,
                                  const std::u16string& meshName,
                                  const std::u16string& materialName, const Transform& transform,
                                  const std::u16string& path);
