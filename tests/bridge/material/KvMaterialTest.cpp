// Template materials in their scene-sync form: the two fixed values for every template, each
// property kind that has a form and those that have none, and UTF-8 of names and texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/material/ZelkMaterial.h"
#include "kv/asset/Material.h"
#include "tests/bridge/material/TemplateCases.h"

namespace {

// The type code and bytes of a typed value, to compare with what a case expects.
struct Held {
  // Type code as stored in the kv::TypedValue. The defaulted == compares it together with the
  // bytes, so a wrong code or one extra byte fails the comparison.
  std::int32_t type;
  std::string bytes;
  friend bool operator==(const Held&, const Held&) = default;
};

// Copies the value's bytes into a std::string so EXPECT_EQ can compare and print them. The length
// comes from data.size(), so a trailing zero byte counts.
Held held(const kv::TypedValue& value) {
  return {value.type,
          std::string(reinterpret_cast<const char*>(value.data.data()), value.data.size())};
}

// Appends one '\0' because kv texts carry their terminator: text("ab") is kString with the three
// bytes 'a', 'b', 0.
Held text(std::string bytes) { return {kv::TypedValue::kString, bytes + '\0'}; }

// Reinterprets the vector's elements as raw bytes in host order. numbers<float>(kFloat3, {1, 0.5,
// 0.25, 0}) gives 16 bytes, the last float a zero pad.
template <class T>
Held numbers(std::int32_t type, std::vector<T> values) {
  return {type,
          std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T))};
}

// Collects names in stored order, so comparing with a vector checks both which properties exist
// and their order.
std::vector<std::string> namesOf(const kv::Material& material) {
  std::vector<std::string> names;
  for (const kv::TypedValue& value : material.properties) names.push_back(value.name);
  return names;
}

// Every template must give exactly two properties: KeyForFurniture holding the name passed to
// toKvMaterial, and type holding the template name. The size check pins the text to strlen + 1,
// e.g. "template_water" has 14 chars and so 15 bytes.
TEST(KvMaterial, EachTemplateGivesItsNameAndTheTwoFixedValues) {
  for (const TemplateCase& c : kTemplates) {
    ZelkMaterial material(u"Wood_01");
    ASSERT_TRUE(material.setType(c.type));
    const auto converted = material.toKvMaterial(u"Wood_01");
    ASSERT_NE(converted, nullptr) << c.name;
    EXPECT_EQ(converted->name, "Wood_01");
    EXPECT_EQ(namesOf(*converted), (std::vector<std::string>{"KeyForFurniture", "type"}));
    EXPECT_EQ(held(converted->properties[0]), text("Wood_01")) << c.name;
    EXPECT_EQ(held(converted->properties[1]), text(c.name)) << c.name;
    EXPECT_EQ(converted->properties[1].data.size(), std::strlen(c.name) + 1);
  }
}

// Only int, one float, three floats (stored as kFloat3 with a fourth zero float, 16 bytes) and
// text have a form. Pairs, fours, empty arrays and anim doubles are dropped.
TEST(KvMaterial, PropertiesWithAFormAreAddedAndOthersLeftOut) {
  ZelkMaterial material(u"m");
  material.setType(MT_CLOTH);
  material.setIntProperty(u"Two Sided", -3);
  material.setFloatProperty(u"Roughness", 0.35f);
  const float color[3] = {1.0f, 0.5f, 0.25f};
  material.setFloatArrayProperty(u"Color", color, 3);
  const std::u16string path = u"tex/a.png";
  // The count includes the zero unit, so the whole path is passed as text.
  material.setStringProperty(u"Diffuse", path.c_str(), path.size() + 1);
  // No scene-sync form: two floats, four floats, no floats, and key-frame doubles.
  material.setFloatArrayProperty(u"Pair", color, 2);
  const float four[4] = {1, 2, 3, 4};
  material.setFloatArrayProperty(u"Four", four, 4);
  material.setFloatArrayProperty(u"None", nullptr, 0);
  const double keys[5] = {1, 2, 3, 4, 5};
  material.setAnimProperty(u"Keyed", keys, 5);

  const auto converted = material.toKvMaterial(u"m");
  ASSERT_NE(converted, nullptr);
  // The two fixed properties plus the four with a form. Any dropped kind showing up would raise
  // this count.
  ASSERT_EQ(converted->properties.size(), 6u);
  struct Expected {
    const char* name;
    Held value;
  };
  const Expected expected[] = {
      {"Two Sided", numbers<std::int32_t>(kv::TypedValue::kInt, {-3})},
      {"Roughness", numbers<float>(kv::TypedValue::kFloat, {0.35f})},
      {"Color", numbers<float>(kv::TypedValue::kFloat3, {1.0f, 0.5f, 0.25f, 0.0f})},
      {"Diffuse", text("tex/a.png")},
  };
  for (const Expected& e : expected) {
    // Looked up by name because the map gives no order after the first two.
    const kv::TypedValue* value = converted->findProperty(e.name);
    ASSERT_NE(value, nullptr) << e.name;
    EXPECT_EQ(held(*value), e.value) << e.name;
  }
  // The property map fixes no order, but the fixed two come first.
  EXPECT_EQ(converted->properties[0].name, "KeyForFurniture");
  EXPECT_EQ(converted->properties[1].name, "type");
}

TEST(KvMaterial, NamesAndTextsAreUtf8AndTextsEndAtTheirFirstZeroUnit) {
  ZelkMaterial material(u"Holz_\u00e9_\u6728");
  material.setType(MT_WATER);
  // Ten units: "über", a zero unit, then "rest". The kv text stops at the zero unit, so only the
  // UTF-8 of "über" plus a terminator remains.
  const std::u16string withZero(u"\u00fcber\0rest", 10);
  material.setStringProperty(u"Pfad \u00e4", withZero.c_str(), withZero.size() + 1);
  // A lone surrogate cannot be UTF-8: it becomes U+FFFD, never a broken byte sequence.
  material.setIntProperty(std::u16string(u"bad\xD800"), 1);

  const auto converted = material.toKvMaterial(u"Holz_\u00e9_\u6728");
  ASSERT_NE(converted, nullptr);
  // é is C3 A9 and 木 is E6 9C A8 in UTF-8, so the name arrives re-encoded, not truncated.
  EXPECT_EQ(converted->name, "Holz_\xC3\xA9_\xE6\x9C\xA8");
  EXPECT_EQ(held(converted->properties[0]), text("Holz_\xC3\xA9_\xE6\x9C\xA8"));
  const kv::TypedValue* pfad = converted->findProperty("Pfad \xC3\xA4");
  ASSERT_NE(pfad, nullptr);
  EXPECT_EQ(held(*pfad), text("\xC3\xBC"
                              "ber"));
  // U+FFFD encodes as EF BF BD, so the name with the lone surrogate is found under "bad" plus that
  // sequence.
  EXPECT_NE(converted->findProperty("bad\xEF\xBF\xBD"), nullptr);
}

// With no setType the material stays custom. A host int named type takes the second slot, so it
// holds kInt 7 instead of the template text, and no third entry appears.
TEST(KvMaterial, AHostPropertyNamedTypeReplacesTheTemplateNameInItsPlace) {
  ZelkMaterial material(u"m");
  material.setIntProperty(u"type", 7);
  const auto converted = material.toKvMaterial(u"m");
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(namesOf(*converted), (std::vector<std::string>{"KeyForFurniture", "type"}));
  EXPECT_EQ(held(converted->properties[1]), numbers<std::int32_t>(kv::TypedValue::kInt, {7}));
}

}  // namespace
