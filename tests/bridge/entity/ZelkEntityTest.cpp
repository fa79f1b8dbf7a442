/*
 * Checks the entity's property table, keyed by propertyKey of each UTF-16 name: reference keys for
 * the hash, and the type tag, element count and raw bytes that each setter stores. It also checks
 * replacement when a name is set again, and removal, clearing, copy and move. The helpers valuesOf
 * and entry read entries back through properties() with the same key the setters use, so if the
 * setter and the test hashed a name differently, entry would throw out_of_range.
 */
#include "bridge/entity/ZelkEntity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// Reference values: FNV-1a 64 over the UTF-16LE bytes of each name.
static_assert(propertyKey(u"") == 0xcbf29ce484222325ull);
static_assert(propertyKey(u"T") == 0x0934d007b5c6e019ull);

TEST(ZelkEntity, PropertyKeyHashesUtf16UnitsLowByteFirst) {
  struct Case {
    std::u16string name;
    std::uint64_t key;
  };
  const Case cases[] = {
      {u"", 0xcbf29ce484222325ull},          {u"a", 0x089be207b544f1e4ull},
      {u"T", 0x0934d007b5c6e019ull},         {u"Name", 0xf4ce0862aa45f482ull},
      {u"Roughness", 0x2eb29122ba875fd9ull}, {u"model_file_path", 0x37e8dcf5d2314c01ull},
  };
  for (const auto& c : cases)
    EXPECT_EQ(propertyKey(c.name), c.key) << std::string(c.name.begin(), c.name.end());
  // Both bytes of a unit count: names that differ only in a high byte get different keys.
  EXPECT_NE(propertyKey(u"\u0141"), propertyKey(u"A"));
  // Here too both units have the low byte 0xE9 and differ only in the high byte.
  EXPECT_NE(propertyKey(u"\u00E9"), propertyKey(u"\u01E9"));
}

template <typename T>
std::vector<T> valuesOf(const ZelkProperty& property) {
  // The element count rounds down, so trailing bytes that do not form a whole T are dropped; empty
  // data gives an empty vector and a zero-byte memcpy.
  std::vector<T> values(property.data.size() / sizeof(T));
  std::memcpy(values.data(), property.data.data(), values.size() * sizeof(T));
  return values;
}

const ZelkProperty& entry(const ZelkEntity& entity, const std::u16string& name) {
  // at() throws out_of_range when the name was never stored, which fails the test instead of
  // reading a missing entry.
  return entity.properties().at(propertyKey(name));
}

TEST(ZelkEntity, SettersStoreTagCountAndRawValues) {
  ZelkEntity entity;
  entity.setIntProperty(u"Type", -7);
  entity.setFloatProperty(u"Intensity", 2.5f);
  const float color[] = {0.25f, 0.5f, 1.0f};
  entity.setFloatArrayProperty(u"Color", color, 3);
  // A null pointer with count 0 is accepted and still creates a PT_FLOAT entry, with zero
  // elements.
  entity.setFloatArrayProperty(u"Empty", nullptr, 0);
  const double key[] = {1.0, -0.5, 2.0, 0.5, 3.0};
  entity.setAnimProperty(u"FOV", key, 5);
  const std::u16string text = u"Lamp \u00E9";
  // size()+1 includes the terminating zero unit, so the count is 7: six units of "Lamp é" plus the
  // terminator, as checked below.
  entity.setStringProperty(u"Name", text.c_str(), text.size() + 1);
  entity.setStringProperty(u"", u"x", 2);  // the empty name is a name like any other

  EXPECT_EQ(entity.properties().size(), 7u);
  struct Expected {
    std::u16string name;
    std::int32_t type;
    std::size_t count;
  };
  const Expected expected[] = {
      {u"Type", PT_INT, 1},    {u"Intensity", PT_FLOAT, 1}, {u"Color", PT_FLOAT, 3},
      {u"Empty", PT_FLOAT, 0}, {u"FOV", PT_DOUBLE, 5},      {u"Name", PT_TEXT, 7},
      {u"", PT_TEXT, 2},
  };
  for (const auto& e : expected) {
    const ZelkProperty& p = entry(entity, e.name);
    EXPECT_EQ(p.name, e.name);
    EXPECT_EQ(p.type, e.type);
    EXPECT_EQ(p.count(), e.count);
  }
  EXPECT_EQ(valuesOf<std::int32_t>(entry(entity, u"Type")), std::vector<std::int32_t>{-7});
  EXPECT_EQ(valuesOf<float>(entry(entity, u"Color")), std::vector<float>(color, color + 3));
  EXPECT_EQ(valuesOf<double>(entry(entity, u"FOV")), std::vector<double>(key, key + 5));
  const std::vector<char16_t> units = valuesOf<char16_t>(entry(entity, u"Name"));
  EXPECT_EQ(std::u16string(units.begin(), units.end()), std::u16string(u"Lamp \u00E9\0", 7));
}

TEST(ZelkEntity, SettingANameAgainReplacesTagAndValuesButKeepsTheFirstName) {
  ZelkEntity entity;
  const float many[] = {1, 2, 3, 4};
  entity.setFloatArrayProperty(u"Size", many, 4);
  // Replacing a four-float array with one int keeps a single entry, now PT_INT with count 1.
  entity.setIntProperty(u"Size", 9);
  ASSERT_EQ(entity.properties().size(), 1u);
  EXPECT_EQ(entry(entity, u"Size").type, PT_INT);
  EXPECT_EQ(valuesOf<std::int32_t>(entry(entity, u"Size")), std::vector<std::int32_t>{9});
  entity.setFloatProperty(u"Size", 0.5f);
  EXPECT_EQ(entry(entity, u"Size").type, PT_FLOAT);
  EXPECT_EQ(valuesOf<float>(entry(entity, u"Size")), std::vector<float>{0.5f});
  // After two type changes the entry still holds the name it was first given.
  EXPECT_EQ(entry(entity, u"Size").name, u"Size");

  // A size that cannot be allocated fails before anything changes.
  EXPECT_THROW(
      entity.setAnimProperty(u"Size", nullptr, std::numeric_limits<std::size_t>::max() / 4),
      std::bad_alloc);
  EXPECT_EQ(entry(entity, u"Size").type, PT_FLOAT);
  EXPECT_EQ(valuesOf<float>(entry(entity, u"Size")), std::vector<float>{0.5f});
}

TEST(ZelkEntity, RemoveClearAndCopies) {
  ZelkEntity entity;
  // Removing an unknown name and clearing an empty table must both be harmless.
  entity.removeProperty(u"never set");
  entity.clearProperties();
  EXPECT_TRUE(entity.properties().empty());

  entity.setIntProperty(u"A", 1);
  entity.setIntProperty(u"B", 2);
  ZelkEntity copy = entity;
  copy.setIntProperty(u"A", 100);
  copy.removeProperty(u"B");
  EXPECT_EQ(valuesOf<std::int32_t>(entry(entity, u"A")), std::vector<std::int32_t>{1});
  // Neither the new value of A nor the removal of B in the copy reaches the original.
  EXPECT_EQ(entity.properties().count(propertyKey(u"B")), 1u) << "a copy shares nothing";

  entity.removeProperty(u"A");
  // A second removal of A changes nothing, so only B remains.
  entity.removeProperty(u"A");
  EXPECT_EQ(entity.properties().size(), 1u);
  entity.clearProperties();
  EXPECT_TRUE(entity.properties().empty());
  for (int i = 0; i < 100; ++i) {
    // Names are i/10+1 copies of 'x' followed by the last digit of i; for example, i = 37 gives
    // "xxxx7", so all 100 names are distinct.
    std::u16string name(static_cast<std::size_t>(i / 10 + 1), u'x');
    name.push_back(static_cast<char16_t>(u'0' + i % 10));
    entity.setIntProperty(name, i);
  }
  EXPECT_EQ(entity.properties().size(), 100u);
  // After 100 insertions the table has grown its buckets enough to keep the load factor at or
  // under one.
  EXPECT_LE(entity.properties().load_factor(), 1.0f);

  ZelkEntity moved = std::move(copy);
  // The moved-to entity keeps the copy's own value of A, which is 100.
  EXPECT_EQ(valuesOf<std::int32_t>(entry(moved, u"A")), std::vector<std::int32_t>{100});
}

}  // namespace
