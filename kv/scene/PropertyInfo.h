// A property info: four texts, two integers, two raw 8-byte values and a block of bytes that
// a scene carries for the renderer without interpreting them.
//
// Wire (note stringB before stringA): int32 intA, int32 intB, string stringB, string
// stringA, 8 bytes valueA, 8 bytes valueB, data as a blob (u32 byte count, the bytes, zero
// padding to a multiple of 4), string stringC, string stringD.
//
// Pooled without a reset: an info taken again from its pool still holds the values it had,
// since its reader sets every field. Only a borrowed `data` view is forgotten on release
// (the bytes it views may go before the info is used again). `data` read from a
// ku::MemoryStream views its bytes until detach().
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "ku/aligned_array.h"
#include "kv/wire/Pool.h"

namespace kv {

class PropertyInfo {
public:
  // Least bytes an info takes on the wire: all texts and the data empty.
  static constexpr size_t kMinWireBytes = 4 + 4 + 4 + 4 + 8 + 8 + 4 + 4 + 4;

  // A pooled info as its last user left it (new ones hold the defaults below).
  static std::shared_ptr<PropertyInfo> create();
  // A pooled info read from the stream. Throws the readers' std::runtime_error on a short or
  // inconsistent stream; the half-read info goes back to its pool first.
  static std::shared_ptr<PropertyInfo> create(std::istream& in);

  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);
  // Copies borrowed data bytes into own storage.
  void detach();

  std::string stringA;
  std::string stringB;
  std::string stringC;
  std::string stringD;
  int32_t intA = 0;
  int32_t intB = 0;
  uint8_t valueA[8] = {};
  uint8_t valueB[8] = {};
  ku::AlignedArray<uint8_t> data;
};

// The values stay; only a view of bytes that may be gone is dropped.
template <>
struct PoolReset<PropertyInfo> {
  void operator()(PropertyInfo& info) const {
    if (info.data.isBorrowed()) info.data.resizeDiscard(0);
  }
};

}  // namespace kv
