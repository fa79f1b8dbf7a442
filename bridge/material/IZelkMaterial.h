#pragma once
// The interface every material of the scene model offers: plain materials that carry a
// host-given XML section and template materials that write theirs from typed properties.
#include <memory>
#include <string>

namespace kv {
class Material;
}

class IZelkMaterial {
public:
  virtual ~IZelkMaterial() = default;

  // The material's name as stored in the scene model.
  virtual std::u16string name() const = 0;

  // The XML section the renderer receives for this material.
  virtual std::u16string xml() const = 0;

  // The material as a scene-sync material named `name`, or an empty pointer when it has
  // no such form.
  virtual std::shared_ptr<kv::Material> toKvMaterial(const std::u16string& name) const = 0;
};
