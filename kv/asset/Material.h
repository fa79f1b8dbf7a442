// A material carried as an asset: an info word and text, named typed properties and named
// switches (keywords).
//
// Wire: the asset base (type 4), int32 infoA, infoText as a string, u32 property count and
// the properties as typed values, u32 keyword count and per keyword its name as a string and
// its value as one byte with three zero bytes. A keyword byte other than 0 reads as true;
// true is written as 1.
//
// Properties read from a ku::MemoryStream view the stream's bytes until set or detached.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kv/asset/Asset.h"
#include "kv/wire/Pool.h"
#include "kv/wire/TypedValue.h"

namespace kv {

struct MaterialKeyword {
  std::string name;
  bool value = false;
};

class Material : public Asset {
public:
  static std::shared_ptr<Material> create() { return createPooled<Material>(); }

  uint32_t getType() const override { return kMaterial; }
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void clear() override;
  // The checksum: a material's bytes are few.
  uint64_t hash() const override { return checksum(); }
  // infoA + the sum of infoText's whole u32 words + that of every property's bytes + the
  // number of keywords that are true. Names and types take no part.
  uint64_t checksum() const override;
  void detach() override;

  // Moves `property` over the one of the same name, which keeps its place (its old name,
  // type and bytes end up in the argument), or onto the end of the list.
  void addProperty(TypedValue&& property);
  // The first property whose whole name equals `name`, or null.
  TypedValue* findProperty(const char* name);
  const TypedValue* findProperty(const char* name) const;

  int32_t infoA = 0;
  std::string infoText;
  std::vector<TypedValue> properties;
  std::vector<MaterialKeyword> keywords;
};

}  // namespace kv
