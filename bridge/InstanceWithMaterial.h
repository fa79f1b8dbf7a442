#pragma once
// Instances made from host nodes always get a material: a node without one, or with a name
// the scene model does not know, gets a fallback material of the session's material version.
#include <string>

#include "bridge/Instance.h"

class ZelkSync;

// XML section of the fallback material under MAT_V1.
extern const std::u16string defaultMaterialXml;
// Material name used for a node whose material name is empty.
inline constexpr char16_t kNoMaterialName[] = u"No Material";

// `name` with each '/' replaced by '@': the form under which materials are stored.
std::u16string materialKey(const std::u16string& name);

// Adds an instance of mesh `meshName` with material `materialName` (keyed by materialKey;
// "No Material" when empty) to the engine's scene model. When no material of that key exists,
// a fallback is stored first: under MAT_V1 a plain material with defaultMaterialXml. (Under
// MAT_V2 the fallback is a template material, which joins with the template materials; until
// then nothing is added there.) Returns the new instance, or null when the engine has no
// scene model or the mesh or material is unknown.
Instance* addInstanceWithMaterial(ZelkSync& sync, const std::u16string& meshName,
                                  const std::u16string& materialName, const Transform& transform,
                                  const std::u16string& path);
