#pragma once
// The material operations of a scene model as a host script names them: names as the host
// gives them (each '/' is stored as '@', see MaterialNames.h), plain and template materials
// side by side in one table.
#include <string>

#include "bridge/base/ZelkEnums.h"
#include "bridge/material/ZelkMaterial.h"
#include "bridge/scene/ExportData.h"

// Stores a plain material {name, xmlSection} when `model` holds no material of that name;
// otherwise does nothing.
void addPlainMaterial(ExportData& model, const std::u16string& name,
                      const std::u16string& xmlSection);
// Whether `model` holds a material under the name.
bool hasMaterialNamed(const ExportData& model, const std::u16string& name);
// Stores a new template material (MT_CUSTOM, no properties) under the name and returns it;
// null, changing nothing, when a material of the name exists.
ZelkMaterial* addTemplateMaterial(ExportData& model, const std::u16string& name);
// The template material of the name; null for a plain material or an unknown name.
ZelkMaterial* templateMaterial(const ExportData& model, const std::u16string& name);
// What a host script's AddMaterial does: adds a plain material when the name is new, replaces
// the XML of an existing plain material, leaves a template material alone.
void putPlainMaterial(ExportData& model, const std::u16string& name,
                      const std::u16string& xmlSection);
// Copies the texture files of every template material into the existing `folder` (a package's
// working folder: the copies are owner-only files) under their own file names, each file
// once, materials in table order. Only in MAT_V2; in any
// other version nothing is copied. True when every copy succeeded; false at the first
// failed copy, leaving the rest uncopied, with `cause` (when given) naming the texture and
// why. Two different files with one file name land on the same target; the later one
// replaces the earlier, and a diagnostic line says so.
[[nodiscard]] bool copyMaterialTextures(const ExportData& model, MaterialVersion version,
                                        const std::u16string& folder, std::string* cause = nullptr);
