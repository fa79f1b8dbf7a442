/*
 * Implements the property bag. Each value is kept as raw bytes in a hash map keyed by propertyKey
 * of its name, with a type tag that count() uses to turn the byte length into a value count. Every
 * setter computes a byte length and funnels into store, which copies the bytes and then overwrites
 * or inserts the entry.
 */
#include "bridge/entity/ZelkEntity.h"

#include <cstring>
#include <limits>
#include <new>

// count() divides byte lengths by these sizes, so they must hold.
static_assert(sizeof(int) == 4 && sizeof(float) == 4 && sizeof(double) == 8,
              "values are stored as 32/64-bit");

namespace {

constexpr std::size_t kInitialBuckets = 8;

ZelkPropertyMap freshMap() {
  // Starts with 8 buckets and a load factor of 1.0; clearProperties returns to this state.
  ZelkPropertyMap map(kInitialBuckets);
  map.max_load_factor(1.0f);
  return map;
}

// count × size in bytes, refusing sizes that would wrap around.
std::size_t byteSize(std::size_t count, std::size_t size) {
  // Throws if count times size would exceed the size_t range, so an oversized count fails instead
  // of wrapping to a small length.
  if (count > std::numeric_limits<std::size_t>::max() / size) throw std::bad_alloc();
  return count * size;
}

}  // namespace

std::size_t ZelkProperty::count() const {
  switch (type) {
    case PT_INT:
    // For example, 12 bytes tagged PT_FLOAT give 3 values.
    case PT_FLOAT: return data.size() / 4;
    case PT_DOUBLE: return data.size() / 8;
    case PT_TEXT: return data.size() / 2;
    default: return 0;
  }
}

ZelkEntity::ZelkEntity() : properties_(freshMap()) {}

void ZelkEntity::store(const std::u16string& name, ZelkPropertyType type, const void* values,
                       std::size_t bytes) {
  // The bytes are built first so that a failed allocation leaves the entry untouched.
  std::vector<std::uint8_t> data(bytes);
  if (bytes != 0) std::memcpy(data.data(), values, bytes);
  const auto found = properties_.find(propertyKey(name));
  if (found != properties_.end()) {
    // Only the tag and bytes change; the stored name stays the one given at creation.
    found->second.type = type;
    found->second.data = std::move(data);
  } else {
    properties_.emplace(propertyKey(name), ZelkProperty{type, name, std::move(data)});
  }
}

void ZelkEntity::setIntProperty(const std::u16string& name, const int& value) {
  // The static_assert guarantees that an int is exactly these 4 bytes.
  store(name, PT_INT, &value, sizeof(std::int32_t));
}

void ZelkEntity::setFloatProperty(const std::u16string& name, const float& value) {
  store(name, PT_FLOAT, &value, sizeof(float));
}

void ZelkEntity::setFloatArrayProperty(const std::u16string& name, const float* values,
                                       std::size_t count) {
  store(name, PT_FLOAT, values, byteSize(count, sizeof(float)));
}

void ZelkEntity::setAnimProperty(const std::u16string& name, const double* values,
                                 std::size_t count) {
  store(name, PT_DOUBLE, values, byteSize(count, sizeof(double)));
}

void ZelkEntity::setStringProperty(const std::u16string& name, const char16_t* text,
                                   std::size_t units) {
  store(name, PT_TEXT, text, byteSize(units, sizeof(char16_t)));
}

void ZelkEntity::removeProperty(const std::u16string& name) {
  properties_.erase(propertyKey(name));
}

// Assigning a fresh map, rather than calling clear(), also resets the bucket count and load
// factor.
void ZelkEntity::clearProperties() { properties_ = freshMap(); }
