// XML of template and plain materials: goldens per template, value texts, element names that
// are no XML names, and type values a caller may pass out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bridge/material/Material.h"
#include "bridge/material/MaterialTemplates.h"
#include "bridge/material/XmlName.h"
#include "bridge/material/ZelkMaterial.h"
#include "tests/bridge/material/TemplateCases.h"
#include "platform/TextCodec.h"

namespace {

// Converts both sides to UTF-8 so a failing EXPECT_EQ prints readable text rather than char16_t
// units.
std::string u8(std::u16string_view text) { return platform::utf16ToUtf8(text); }

// The document of a template material named Wood_01 whose only lines between id/Type and
// the end tag are `body` (each already indented and followed by "\n").
std::u16string woodDocument(std::u16string_view typePath, std::u16string_view body) {
  // Children sit one per line with a four-space indent. With an empty body the document holds only
  // id and Type.
  return u"<Material_2>\n    <id>Wood_01</id>\n    <Type>" + std::u16string(typePath) +
         u"</Type>\n" + std::u16string(body) + u"</Material_2>\n";
}

// The single property "Two Sided" must come out as Two--Sided under every template path.
// materialTemplateNames indexed by the type must also match the written-out name, which catches a
// swapped table entry.
TEST(MaterialXml, EachTemplateGivesItsGoldenDocument) {
  for (const TemplateCase& c : kTemplates) {
    ZelkMaterial material(u"Wood_01");
    ASSERT_TRUE(material.setType(c.type));
    material.setIntProperty(u"Two Sided", 1);
    EXPECT_EQ(u8(material.xml()), u8(woodDocument(c.path, u"    <Two--Sided>1</Two--Sided>\n")))
        << c.name;
    EXPECT_EQ(materialTemplateNames[c.type], c.name);
  }
}

TEST(MaterialXml, WorkedExampleWithTwoPropertiesInMapOrder) {
  ZelkMaterial material(u"Wood_01");
  material.setType(MT_WATER);
  material.setIntProperty(u"Two Sided", 1);
  material.setFloatProperty(u"Roughness", 0.35f);
  std::u16string body;
  // The expected body follows the order properties() iterates in, because xml() writes properties
  // in map order, which this test does not fix.
  for (const auto& [key, property] : material.properties()) {
    body += property.name == u"Roughness" ? u"    <Roughness>0.35</Roughness>\n"
                                          : u"    <Two--Sided>1</Two--Sided>\n";
  }
  EXPECT_EQ(u8(material.xml()), u8(woodDocument(u"/Game/MatLib2/Base/Base/Base_5/m.m", body)));
}

// A new material is MT_CUSTOM, whose path ends in Base_9. The id is escaped: & to &amp;, < and >
// to &lt; and &gt;.
TEST(MaterialXml, NewMaterialIsCustomWithIdAndTypeOnly) {
  ZelkMaterial material(u"a&b <c>");
  EXPECT_EQ(material.type(), MT_CUSTOM);
  EXPECT_EQ(material.name(), u"a&b <c>");
  EXPECT_EQ(u8(material.xml()),
            "<Material_2>\n    <id>a&amp;b &lt;c&gt;</id>\n"
            "    <Type>/Game/MatLib2/Base/Base/Base_9/m.m</Type>\n</Material_2>\n");
}

// One property per row; `element` is the whole line the property gives.
struct ValueCase {
  const char* what;
  // A plain function pointer, so the capture-free lambdas in the table convert to it.
  void (*set)(ZelkMaterial&);
  const char16_t* element;
};

// Ints are written in decimal, including INT32_MIN, which is spelled -2147483647 - 1 because
// 2147483648 is no int literal. Floats use six significant digits (1234567 gives 1.23457e+06, 100
// gives 100). Arrays are comma-joined, doubles give a self-closing element, texts are escaped and
// end at the first zero unit, and each space in a name becomes "--".
const ValueCase kValues[] = {
    {"int", [](ZelkMaterial& m) { m.setIntProperty(u"v", -2147483647 - 1); },
     u"<v>-2147483648</v>"},
    {"float 0.35", [](ZelkMaterial& m) { m.setFloatProperty(u"v", 0.35f); }, u"<v>0.35</v>"},
    {"float six digits", [](ZelkMaterial& m) { m.setFloatProperty(u"v", 1234567.0f); },
     u"<v>1.23457e+06</v>"},
    {"float small", [](ZelkMaterial& m) { m.setFloatProperty(u"v", 1e-5f); }, u"<v>1e-05</v>"},
    {"float whole", [](ZelkMaterial& m) { m.setFloatProperty(u"v", 100.0f); }, u"<v>100</v>"},
    {"float negative zero", [](ZelkMaterial& m) { m.setFloatProperty(u"v", -0.0f); }, u"<v>-0</v>"},
    {"float infinity",
     [](ZelkMaterial& m) { m.setFloatProperty(u"v", -std::numeric_limits<float>::infinity()); },
     u"<v>-inf</v>"},
    {"float nan",
     [](ZelkMaterial& m) { m.setFloatProperty(u"v", std::numeric_limits<float>::quiet_NaN()); },
     u"<v>nan</v>"},
    {"float array",
     [](ZelkMaterial& m) {
       const float values[] = {1.0f, 2.5f, 3.0f};
       m.setFloatArrayProperty(u"v", values, 3);
     },
     u"<v>1,2.5,3</v>"},
    {"no values", [](ZelkMaterial& m) { m.setFloatArrayProperty(u"v", nullptr, 0); }, u"<v></v>"},
    {"doubles have no text",
     [](ZelkMaterial& m) {
       const double values[] = {1, 2, 3, 4, 5};
       m.setAnimProperty(u"v", values, 5);
     },
     u"<v/>"},
    {"text escaped",
     [](ZelkMaterial& m) {
       const std::u16string text = u"a&b<c>\"'";
       m.setStringProperty(u"v", text.c_str(), text.size() + 1);
     },
     u"<v>a&amp;b&lt;c&gt;\"'</v>"},
    {"text ends at zero unit",
     [](ZelkMaterial& m) {
       const char16_t text[] = u"ab\0cd";
       m.setStringProperty(u"v", text, 6);
     },
     u"<v>ab</v>"},
    {"text without zero unit", [](ZelkMaterial& m) { m.setStringProperty(u"v", u"abc", 3); },
     u"<v>abc</v>"},
    {"text non-ASCII",
     [](ZelkMaterial& m) {
       const std::u16string text = u"\u00E9\u6728\U0001F333";
       m.setStringProperty(u"v", text.c_str(), text.size() + 1);
     },
     u"<v>\u00E9\u6728\U0001F333</v>"},
    {"empty text", [](ZelkMaterial& m) { m.setStringProperty(u"v", u"", 1); }, u"<v></v>"},
    {"spaces become --", [](ZelkMaterial& m) { m.setIntProperty(u"Base Color  x", 7); },
     u"<Base--Color----x>7</Base--Color----x>"},
    {"name ends at zero unit",
     [](ZelkMaterial& m) { m.setIntProperty(std::u16string(u"Rough\0ness", 10), 2); },
     u"<Rough>2</Rough>"},
    {"int replaced by text keeps the first name",
     [](ZelkMaterial& m) {
       // Setting the same key again turns the value into the text "t" (count 2 includes the zero
       // unit) while the element name stays v.
       m.setIntProperty(u"v", 3);
       m.setStringProperty(u"v", u"t", 2);
     },
     u"<v>t</v>"},
};

// No setType is called, so every row is checked under the custom Base_9 path.
TEST(MaterialXml, ValueTextsAndElementNames) {
  for (const ValueCase& c : kValues) {
    ZelkMaterial material(u"Wood_01");
    c.set(material);
    EXPECT_EQ(u8(material.xml()), u8(woodDocument(u"/Game/MatLib2/Base/Base/Base_9/m.m",
                                                  u"    " + std::u16string(c.element) + u"\n")))
        << c.what;
  }
}

// The id is six units. Its control unit and zero unit each become U+FFFD (EF BF BD), so the id is
// not cut at the zero unit. In the text, \x02 and the lone \xD800 each become one U+FFFD, and the
// fourth unit, a zero, ends the text.
TEST(MaterialXml, ControlCharactersInTheIdAndTextsBecomeReplacementCharacters) {
  ZelkMaterial material(std::u16string(u"wood\x01\0", 6));
  material.setStringProperty(u"v", u"a\x02\xD800", 4);
  EXPECT_EQ(u8(material.xml()),
            "<Material_2>\n    <id>wood\xEF\xBF\xBD\xEF\xBF\xBD</id>\n"
            "    <Type>/Game/MatLib2/Base/Base/Base_9/m.m</Type>\n"
            "    <v>a\xEF\xBF\xBD\xEF\xBF\xBD</v>\n</Material_2>\n");
}

// Each bad name is skipped with a stderr message naming the material and the reason, while "ok" is
// still written. The zero-unit name cuts to empty, and the last name holds a lone surrogate.
TEST(MaterialXml, PropertyWithoutAnXmlNameIsLeftOutWithADiagnostic) {
  const std::u16string badNames[] = {u"",       u" ",    u"a<b",  u"x><y",
                                     u"a&b",    u"a/b",  u"a=b",  u"1st",
                                     u"-x",     u"a\tb", u"a\"b", std::u16string(u"\0x", 2),
                                     u"\xD800x"};
  for (const std::u16string& bad : badNames) {
    ZelkMaterial material(u"Wood_01");
    material.setIntProperty(bad, 5);
    material.setIntProperty(u"ok", 1);
    // Capture covers only xml(), so the diagnostic must come from writing, not from
    // setIntProperty.
    testing::internal::CaptureStderr();
    const std::u16string xml = material.xml();
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_EQ(u8(xml), u8(woodDocument(u"/Game/MatLib2/Base/Base/Base_9/m.m", u"    <ok>1</ok>\n")))
        << u8(bad);
    EXPECT_NE(diagnostic.find("Wood_01"), std::string::npos) << diagnostic;
    EXPECT_NE(diagnostic.find("not a valid XML element name"), std::string::npos) << diagnostic;
  }
}

// Surrogate pairs count as one code point, so U+10000 and U+EFFFF pass while U+F0000 fails. U+00B7
// may follow a first character but digits, '.' and '-' may not lead. Lone or reversed surrogates,
// U+00D7, U+FFFE and a zero unit all fail.
TEST(XmlName, AcceptsXmlNamesOnly) {
  struct Case {
    std::u16string name;
    bool valid;
  };
  const Case cases[] = {
      {u"Roughness", true},
      {u"_x", true},
      {u"a:b", true},
      {u"x.y-z9", true},
      {u"\u00E9t\u00E9", true},
      {u"\u6728\u76EE", true},
      {u"a\u00B7b", true},
      {u"\U00010000", true},
      {u"a\U000EFFFF", true},
      {u"", false},
      {u"9a", false},
      {u".a", false},
      {u"-a", false},
      {u"a b", false},
      {u"a\nb", false},
      {u"a<", false},
      {u"a>", false},
      {u"a&", false},
      {u"a/", false},
      {u"a=", false},
      {u"a'", false},
      {u"a\"", false},
      {u"a\xD800", false},
      {u"\xDC00", false},
      {u"a\xDC00\xD800", false},
      {u"\u00D7", false},
      {u"a\uFFFE", false},
      {u"\U000F0000", false},
      {std::u16string(u"a\0", 2), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isXmlName(c.name), c.valid) << u8(c.name);
}

// Each of these codes is refused and leaves the type unchanged, so xml() still writes the water
// path ending in Base_5.
TEST(MaterialXml, OutOfRangeTypeIsIgnored) {
  ZelkMaterial material(u"Wood_01");
  ASSERT_TRUE(material.setType(MT_WATER));
  for (const std::int32_t bad : {-1, 10, 42, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()}) {
    EXPECT_FALSE(material.setType(bad)) << bad;
    EXPECT_EQ(material.type(), MT_WATER) << bad;
  }
  EXPECT_EQ(u8(material.xml()), u8(woodDocument(u"/Game/MatLib2/Base/Base/Base_5/m.m", u"")));
}

// A plain Material returns its XML exactly as given. CR LF, a zero unit and a lone surrogate in
// the 32 units come back unescaped and unreplaced. It has no kv form, so toKvMaterial gives null.
TEST(MaterialXml, PlainMaterialGivesItsXmlExactly) {
  const std::u16string xml(u"<Material>a & b\r\n<\0x\xD800</Material>", 32);
  Material material(u"m@1", xml);
  EXPECT_EQ(material.name(), u"m@1");
  EXPECT_EQ(material.xml(), xml);
  EXPECT_EQ(material.toKvMaterial(u"m@1"), nullptr);
  material.setXml(u"<b/>");
  EXPECT_EQ(material.xml(), u"<b/>");
}

}  // namespace
