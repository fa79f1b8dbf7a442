/*
 * Serialises a material field by field in the order the header gives, and keeps its property list
 * keyed by name. Reads take the same fields in the same order and parse keyword entries with a
 * lambda. clear empties every field, and addProperty uses the name search to replace a property in
 * place.
 */
#include "kv/asset/Material.h"

#include <cstring>
#include <utility>

#include "ku/ku.h"
#include "kv/wire/Lists.h"
#include "kv/wire/Primitives.h"

namespace kv {

// Name length and the padded value byte.
constexpr size_t kMinKeywordBytes = 8;

void Material::serialize(std::ostream& out) const {
  Asset::serialize(out);
  writeI32(out, infoA);
  writeString(out, infoText);
  writeTypedValueList(out, properties);
  writeList(out, keywords, [](std::ostream& o, const MaterialKeyword& keyword) {
    writeString(o, keyword.name);
    writeBytePadded(o, keyword.value ? 1 : 0);
  });
}

void Material::deserialize(std::istream& in) {
  Asset::deserialize(in);
  readValue(in, infoA);
  readString(in, infoText);
  readTypedValueList(in, properties);
  readList(in, keywords, kMinKeywordBytes, [](std::istream& i, MaterialKeyword& keyword) {
    readString(i, keyword.name);
    keyword.value = readBytePadded(i) != 0;
  });
}

void Material::clear() {
  Asset::clear();
  infoA = 0;
  infoText.clear();
  properties.clear();
  keywords.clear();
}

uint64_t Material::checksum() const {
  // infoA is cast to u32, so a negative value adds its two's-complement word: -1 adds 4294967295.
  uint64_t sum = uint32_t(infoA) + ku::checksum(infoText.data(), infoText.size());
  for (const TypedValue& property : properties)
    sum += ku::checksum(property.data.data(), property.data.size());
  for (const MaterialKeyword& keyword : keywords) sum += keyword.value ? 1 : 0;
  return sum;
}

void Material::detach() {
  for (TypedValue& property : properties) property.detach();
}

void Material::addProperty(TypedValue&& property) {
  if (TypedValue* existing = findProperty(property.name.c_str())) {
    // addProperty never adds a second entry under a name that is already present.
    std::swap(*existing, property);
  } else {
    properties.push_back(std::move(property));
  }
}

TypedValue* Material::findProperty(const char* name) {
  // std::as_const selects the const overload, so the search is written once; the cast only removes
  // the const that this call added.
  return const_cast<TypedValue*>(std::as_const(*this).findProperty(name));
}

const TypedValue* Material::findProperty(const char* name) const {
  for (const TypedValue& property : properties) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

}  // namespace kv
