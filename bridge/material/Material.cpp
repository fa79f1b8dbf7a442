/*
 * Holds a plain material's name and XML exactly as given; setXml replaces only the XML.
 */
#include "bridge/material/Material.h"

#include <utility>

Material::Material(std::u16string name, std::u16string xml)
    : name_(std::move(name)), xml_(std::move(xml)) {}

std::u16string Material::name() const { return name_; }

std::u16string Material::xml() const { return xml_; }

// An empty pointer whatever name is asked for.
std::shared_ptr<kv::Material> Material::toKvMaterial(const std::u16string&) const { return {}; }

void Material::setXml(std::u16string xml) { xml_ = std::move(xml); }
