// The engine's material operations: plain materials and further instances of existing ones.
#include <memory>

#include "bridge/IZelkMaterial.h"
#include "bridge/InstanceWithMaterial.h"
#include "bridge/Material.h"
#include "bridge/Mesh.h"
#include "bridge/ZelkSync.h"

// Does nothing without export data or when the key made from `name` is already present, so a
// second add keeps the first XML section.
void ZelkSync::addMaterial(const std::u16string& name, const std::u16string& xmlSection) {
  if (!exportData) return;
  const std::u16string key = materialKey(name);
  if (exportData->hasMaterial(key)) return;
  exportData->materials.insert(key, std::make_shared<Material>(key, xmlSection));
}

void ZelkSync::putPlainMaterial(const std::u16string& name, const std::u16string& xmlSection) {
  if (!exportData) return;
  if (!hasMaterial(name)) {
    addMaterial(name, xmlSection);
  } else if (auto* plain = dynamic_cast<Material*>(exportData->material(materialKey(name)))) {
    plain->setXml(xmlSection);
  }
}

bool ZelkSync::hasMaterial(const std::u16string& name) const {
  return exportData && exportData->hasMaterial(materialKey(name));
}

Instance* ZelkSync::duplicateInstance(const Instance& source, const Transform& transform,
                                      const std::u16string& path) {
  // Null when the source lacks a mesh or a material; otherwise the new instance refers to both by
  // name, with its own transform and path.
  if (!source.mesh || !source.material) return nullptr;
  return addInstanceWithMaterial(*this, source.mesh->name, source.material->name(), transform,
                                 path);
}
