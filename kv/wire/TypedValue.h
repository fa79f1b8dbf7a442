// A named, typed byte value: how materials keep their properties and transforms their user
// properties.
//
// A copy views the source's bytes (nothing is copied) until its first setter call or
// detach(); while viewing it must not outlive the source's bytes, nor a value read from a
// ku::MemoryStream the stream's buffer. Moves never throw, so vectors of values move them
// rather than copy (a copy would view storage the vector is about to free).
//
// Wire: name as a string, int32 type, data as a blob (Arrays.h). A list of values is a u32
// count followed by the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "ku/aligned_array.h"
#include "ku/types.h"

namespace kv {

struct TypedValue {
  // Type codes the setters write; other codes are carried unchanged with their bytes.
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kInt = 1;     // one int32
  static constexpr int32_t kFloat = 2;   // one float
  static constexpr int32_t kFloat3 = 3;  // x, y, z and a fourth float 0
  static constexpr int32_t kString = 6;  // the bytes given, no terminator added

  TypedValue() = default;
  TypedValue(const TypedValue&) = default;
  TypedValue& operator=(const TypedValue&) = default;
  TypedValue(TypedValue&&) noexcept = default;
  TypedValue& operator=(TypedValue&&) noexcept = default;

  // Each sets the type and replaces the bytes with own ones (a view is dropped, not copied).
  void setInt(int32_t value);
  void setFloat(float value);
  void setFloat3(const ku::float3& value);
  // Exactly `size` bytes; they may lie inside this value's own bytes.
  void setString(const void* bytes, size_t size);

  // Copies viewed bytes into own storage, so the value no longer depends on its source.
  void detach() { data.detach(); }

  void serialize(std::ostream& out) const;
  // A value read from a ku::MemoryStream views the stream's bytes.
  void deserialize(std::istream& in);

  // Equal names, types and bytes (the same storage or equal contents).
  friend bool operator==(const TypedValue& a, const TypedValue& b) {
    return a.type == b.type && a.name == b.name && a.data == b.data;
  }

  // UTF-8; the key by which a material finds the value.
  std::string name;
  int32_t type = kNone;
  ku::AlignedArray<uint8_t> data;
};

static_assert(std::is_nothrow_move_constructible_v<TypedValue> &&
              std::is_nothrow_move_assignable_v<TypedValue>);

void writeTypedValueList(std::ostream& out, const std::vector<TypedValue>& values);
// Resizes the list to the count, then reads every value in place.
void readTypedValueList(std::istream& in, std::vector<TypedValue>& values);

}  // namespace kv
