#pragma once
// A bag of named, typed values: the base of template materials, camera animations and their
// key frames, and the property entity records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Tag of a property; stored as int32.
enum ZelkPropertyType : std::int32_t {
  PT_INT = 1,     // int32 values
  PT_FLOAT = 2,   // float32 values (one, or several)
  PT_DOUBLE = 3,  // float64 values (five per key-frame value)
  PT_TEXT = 4,    // UTF-16 code units of a text, including its terminating zero unit
};

struct ZelkProperty {
  std::int32_t type = 0;           // a ZelkPropertyType value
  std::u16string name;             // the name the entry was created with
  std::vector<std::uint8_t> data;  // the values as raw native little-endian bytes

  // Number of values: bytes / 4 for PT_INT and PT_FLOAT, / 8 for PT_DOUBLE, / 2 for PT_TEXT;
  // 0 for any other tag.
  std::size_t count() const;
};

// FNV-1a 64 over the name's UTF-16 units as bytes, two per unit, low byte first, without a
// terminator. The empty name has the offset basis 0xcbf29ce484222325 as its key.
constexpr std::uint64_t propertyKey(std::u16string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char16_t unit : name) {
    hash = (hash ^ (unit & 0xFFu)) * 0x100000001b3ull;
    hash = (hash ^ (unit >> 8)) * 0x100000001b3ull;
  }
  return hash;
}

// Entries addressed by `propertyKey` of their name; iteration order is the table's own.
using ZelkPropertyMap = std::unordered_map<std::uint64_t, ZelkProperty>;

class ZelkEntity {
public:
  ZelkEntity();

  // Each setter stores its values under `name`'s key with its own tag, replacing the tag and
  // values of an existing entry (whose stored name stays the one it was created with).
  // Pointers must hold `count` (or `units`) values; a count of 0 stores an entry with no
  // values. Memory exhaustion throws std::bad_alloc and leaves the entry as it was.
  void setIntProperty(const std::u16string& name, const int& value);      // PT_INT, 1 value
  void setFloatProperty(const std::u16string& name, const float& value);  // PT_FLOAT, 1 value
  void setFloatArrayProperty(const std::u16string& name, const float* values,
                             std::size_t count);  // PT_FLOAT
  void setAnimProperty(const std::u16string& name, const double* values,
                       std::size_t count);  // PT_DOUBLE
  // Callers pass the text's length plus one, so the terminating zero unit is stored too.
  void setStringProperty(const std::u16string& name, const char16_t* text,
                         std::size_t units);  // PT_TEXT

  // Removes the entry of `name`'s key; an absent key changes nothing.
  void removeProperty(const std::u16string& name);
  // Empties the map, leaving it as a freshly created one.
  void clearProperties();

  // The entries, for the JSON, XML and scene-sync writers.
  const ZelkPropertyMap& properties() const { return properties_; }

private:
  void store(const std::u16string& name, ZelkPropertyType type, const void* values,
             std::size_t bytes);

  ZelkPropertyMap properties_;
};
