#include "bridge/entity/PropertyJson.h"

#include <cstring>
#include <type_traits>

#include "platform/TextCodec.h"

namespace {

// The stored values read back as T; the bytes need not be aligned for T.
template <typename T>
nlohmann::json numberMember(const ZelkProperty& property, std::size_t count) {
  auto valueAt = [&](std::size_t i) {
    T value;
    std::memcpy(&value, property.data.data() + i * sizeof(T), sizeof(T));
    if constexpr (std::is_same_v<T, float>)
      return static_cast<double>(value);
    else
      return value;
  };
  if (count == 1) return valueAt(0);
  nlohmann::json values = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) values.push_back(valueAt(i));
  return values;
}

// The text up to its first zero unit, never reading past the stored units (a C++ caller may
// store a text without its terminator).
std::string textMember(const ZelkProperty& property) {
  std::u16string text(property.count(), u'\0');
  if (!text.empty()) std::memcpy(text.data(), property.data.data(), text.size() * sizeof(char16_t));
  return platform::utf16ToUtf8(std::u16string_view(text.c_str()));
}

}  // namespace

// Up to the first zero unit, as the renderer reads a key.
std::string propertyKeyText(const ZelkProperty& property) {
  return platform::utf16ToUtf8(std::u16string_view(property.name.c_str()));
}

void setPropertyMembers(const ZelkEntity& entity, nlohmann::json& object) {
  for (const auto& [key, property] : entity.properties()) {
    const std::size_t count = property.count();
    switch (property.type) {
      case PT_INT:
        if (count != 0)
          object[propertyKeyText(property)] = numberMember<std::int32_t>(property, count);
        break;
      case PT_FLOAT:
        if (count != 0) object[propertyKeyText(property)] = numberMember<float>(property, count);
        break;
      case PT_DOUBLE:
        if (count != 0) object[propertyKeyText(property)] = numberMember<double>(property, count);
        break;
      case PT_TEXT: object[propertyKeyText(property)] = textMember(property); break;
      default: break;
    }
  }
}

std::u16string compactJsonText(const nlohmann::json& document) {
  // Every text reached the document through the replacing UTF-8 conversion; `replace` keeps
  // the printer from throwing should anything else slip in.
  return platform::utf8ToUtf16(
      document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
