#pragma once
// A plain material: a name and the XML section the host script supplied for it.
#include <memory>
#include <string>

#include "bridge/material/IZelkMaterial.h"

class Material : public IZelkMaterial {
public:
  Material(std::u16string name, std::u16string xml);

  // Copies of the name and of the XML exactly as given.
  std::u16string name() const override;
  std::u16string xml() const override;
  // Plain materials have no scene-sync form: always an empty pointer.
  std::shared_ptr<kv::Material> toKvMaterial(const std::u16string& name) const override;

  // Replaces the XML section (a host script that adds the material again).
  void setXml(std::u16string xml);

private:
  std::u16string name_;
  std::u16string xml_;
};
