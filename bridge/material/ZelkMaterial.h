#pragma once
// A template material: one of the renderer's ten templates plus typed properties, from which
// the bridge writes the material's XML section.
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/material/IZelkMaterial.h"
#include "bridge/base/OrderedSet.h"
#include "bridge/entity/ZelkEntity.h"
#include "bridge/base/ZelkEnums.h"

class ZelkMaterial : public IZelkMaterial, public ZelkEntity {
public:
  // A material of type MT_CUSTOM without properties, named `id`.
  explicit ZelkMaterial(std::u16string id);

  // A copy of the id.
  std::u16string name() const override;

  // The XML section, written through XMLPrinter:
  //   <Material_2>
  //       <id>ID</id>
  //       <Type>TEMPLATE PATH</Type>
  //       <PROPERTY>VALUE</PROPERTY>     one per property, in the property map's order
  //   </Material_2>
  // followed by "\n". A property's element name is its name up to the first zero unit with
  // each " " replaced by "--"; a property whose element name is then no XML name is left
  // out with a diagnostic line on standard error. Values: ints as decimal, floats as C's
  // "%g" (six significant digits, C locale), several or no values joined by "," (none gives
  // an empty text, "<x></x>"); texts up to their first zero unit; PT_DOUBLE values are not
  // written ("<x/>"). "&", "<" and ">" in texts become entities.
  std::u16string xml() const override;

  // The scene-sync form of this material, a new pooled kv::Material named `name` (UTF-8)
  // holding, in this order:
  //   "KeyForFurniture"  `name` in UTF-8 and a zero byte (a string value),
  //   "type"             the template's name (materialTemplateNames) and a zero byte,
  // then one value per property, in the property map's order, named after it: PT_INT with one
  // value as an int, PT_FLOAT with one value as a float and with three as a float3, PT_TEXT as
  // its text up to the first zero unit in UTF-8 and a zero byte. Other counts and PT_DOUBLE
  // add nothing. A property named like one of the first two replaces that value in its place.
  // Nothing here is sent yet: the scene-sync path that will carry materials is not called.
  std::shared_ptr<kv::Material> toKvMaterial(const std::u16string& name) const override;

  const std::u16string& id() const { return id_; }

  // The ZelkMaterialType, always a valid index into the template tables.
  std::int32_t type() const { return type_; }
  // Sets the type when `type` is a ZelkMaterialType and returns true; any other value (a
  // caller may pass any int) is ignored, keeping the current type, and gives false.
  bool setType(std::int32_t type);

  // The texture files: the texts of the PT_TEXT properties (each up to its first zero unit)
  // that name a readable regular file, each once, in the property map's order. Folders,
  // fifos, devices and missing files are left out.
  OrderedSet<std::u16string> texturePaths() const;

private:
  std::u16string id_;
  std::int32_t type_ = MT_CUSTOM;
};
