#include "bridge/material/ZelkMaterial.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "bridge/base/FileOps.h"
#include "bridge/material/MaterialTemplates.h"
#include "bridge/material/XMLPrinter.h"
#include "bridge/material/XmlName.h"
#include "ku/types.h"
#include "kv/asset/Material.h"
#include "kv/wire/TypedValue.h"
#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"

namespace {

// The property's text up to its first zero unit.
std::u16string_view textOf(const ZelkProperty& property, std::u16string& text) {
  text.resize(property.data.size() / sizeof(char16_t));
  if (!text.empty()) std::memcpy(text.data(), property.data.data(), text.size() * sizeof(char16_t));
  text.resize(std::min(text.size(), text.find(u'\0')));
  return text;
}

// Appends ASCII digits from to_chars; number texts are never anything else.
void appendAscii(std::u16string& out, const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) out += static_cast<char16_t>(*p);
}

// Values of a PT_INT or PT_FLOAT property, joined by ",". to_chars, unlike printf, does not
// follow the process locale: a host that sets a comma decimal point cannot change the XML.
std::u16string_view numbersOf(const ZelkProperty& property, std::u16string& out) {
  out.clear();
  char digits[64];
  const std::size_t count = property.count();
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += u',';
    std::to_chars_result written;
    if (property.type == PT_INT) {
      std::int32_t value;
      std::memcpy(&value, property.data.data() + i * sizeof value, sizeof value);
      written = std::to_chars(digits, digits + sizeof digits, value);
    } else {
      float value;
      std::memcpy(&value, property.data.data() + i * sizeof value, sizeof value);
      written = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                              std::chars_format::general, 6);
    }
    appendAscii(out, digits, written.ptr);
  }
  return out;
}

// The element name of a property: its name up to the first zero unit, each " " as "--".
std::u16string_view elementNameOf(const std::u16string& propertyName, std::u16string& name) {
  name.clear();
  for (const char16_t unit : propertyName) {
    if (unit == u'\0') break;
    if (unit == u' ') {
      name += u"--";
    } else {
      name += unit;
    }
  }
  return name;
}

// A text value: the renderer reads it as a C string, so its zero byte travels with it.
kv::TypedValue textValue(std::string name, std::string text) {
  kv::TypedValue value;
  value.name = std::move(name);
  text += '\0';
  value.setString(text.data(), text.size());
  return value;
}

// The scene-sync form of one int, one float or three floats; false for every other count
// and for PT_DOUBLE, which have none.
bool setNumbers(const ZelkProperty& property, kv::TypedValue& value) {
  const std::size_t count = property.count();
  if (property.type == PT_INT && count == 1) {
    std::int32_t number;
    std::memcpy(&number, property.data.data(), sizeof number);
    value.setInt(number);
    return true;
  }
  if (property.type != PT_FLOAT || (count != 1 && count != 3)) return false;
  float numbers[3];
  std::memcpy(numbers, property.data.data(), count * sizeof(float));
  if (count == 1) {
    value.setFloat(numbers[0]);
  } else {
    value.setFloat3(ku::float3{numbers[0], numbers[1], numbers[2]});
  }
  return true;
}

}  // namespace

ZelkMaterial::ZelkMaterial(std::u16string id) : id_(std::move(id)) {}

std::u16string ZelkMaterial::name() const { return id_; }

bool ZelkMaterial::setType(std::int32_t type) {
  if (!isMaterialType(type)) return false;
  type_ = type;
  return true;
}

std::u16string ZelkMaterial::xml() const {
  XMLPrinter printer;
  std::u16string element, value;  // reused for every property
  printer.openElement(u"Material_2");
  printer.openElement(u"id");
  printer.pushText(id_);
  printer.closeElement();
  printer.openElement(u"Type");
  printer.pushText(materialTemplatePaths[type_]);
  printer.closeElement();
  for (const auto& [key, property] : properties()) {
    elementNameOf(property.name, element);
    if (!isXmlName(element)) {
      // Written raw it would break the whole material collection the renderer imports.
      platform::diagLine(platform::DiagStream::Err,
                         "material \"" + platform::utf16ToUtf8(id_) + "\": property \"" +
                             platform::utf16ToUtf8(element) +
                             "\" is not a valid XML element name and is left out");
      continue;
    }
    printer.openElement(element);
    switch (property.type) {
      case PT_INT:
      case PT_FLOAT: printer.pushText(numbersOf(property, value)); break;
      case PT_TEXT: printer.pushText(textOf(property, value)); break;
      default:  // PT_DOUBLE values have no text form here
        break;
    }
    printer.closeElement();
  }
  printer.closeElement();
  return printer.text();
}

std::shared_ptr<kv::Material> ZelkMaterial::toKvMaterial(const std::u16string& name) const {
  // setType keeps the type a valid index; should that ever fail, no material rather than a
  // read past the template table.
  if (!isMaterialType(type_)) return {};
  std::shared_ptr<kv::Material> material = kv::Material::create();
  material->name = platform::utf16ToUtf8(name);
  material->addProperty(textValue("KeyForFurniture", material->name));
  material->addProperty(textValue("type", std::string(materialTemplateNames[type_])));
  std::u16string text;  // reused for every text property
  for (const auto& [key, property] : properties()) {
    std::string valueName = platform::utf16ToUtf8(property.name);
    if (property.type == PT_TEXT) {
      material->addProperty(
          textValue(std::move(valueName), platform::utf16ToUtf8(textOf(property, text))));
      continue;
    }
    kv::TypedValue value;
    if (!setNumbers(property, value)) continue;
    value.name = std::move(valueName);
    material->addProperty(std::move(value));
  }
  return material;
}

OrderedSet<std::u16string> ZelkMaterial::texturePaths() const {
  OrderedSet<std::u16string> paths;
  for (const auto& [key, property] : properties()) {
    if (property.type != PT_TEXT) continue;
    std::u16string path;
    textOf(property, path);
    if (fileExists(path)) paths.insert(path);
  }
  return paths;
}
