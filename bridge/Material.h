#pragma once
// A plain material: the host script supplies its XML section, which the renderer receives
// as given.
#include <memory>
#include <string>
#include <utility>

#include "bridge/IZelkMaterial.h"

class Material : public IZelkMaterial {
public:
  Material(std::u16string name, std::u16string xml)
      : name_(std::move(name)), xml_(std::move(xml)) {}

  std::u16string name() const override { return name_; }
  std::u16string xml() const override { return xml_; }
  // Plain materials have no scene-sync form.
  std::shared_ptr<kv::Material> toKvMaterial(const std::u16string&) const override { return {}; }

  // Replaces the XML section (a host script adding a material under a name it used before).
  void setXml(std::u16string xml) { xml_ = std::move(xml); }

private:
  std::u16string name_;
  std::u16string xml_;
};
