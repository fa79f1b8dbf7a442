/*
 * Holds the message bodies that follow the common header: delete carries three object-ref lists,
 * fence a type, two texts and a padded byte flag, query one integer, and response a list of
 * strings. Each reader mirrors its writer's field order.
 */
#include "kv/wire/ControlMessages.h"

#include "kv/wire/Lists.h"
#include "kv/wire/Primitives.h"

namespace kv {

void DeleteMessage::serialize(std::ostream& out) const {
  Message::serialize(out);
  // The lists always go out as refsA, refsB, refsC, and deserialize walks them in the same order.
  for (const auto* refs : {&refsA, &refsB, &refsC}) writeObjectRefList(out, *refs);
}

void DeleteMessage::deserialize(std::istream& in) {
  Message::deserialize(in);
  for (auto* refs : {&refsA, &refsB, &refsC}) readObjectRefList(in, *refs);
}

void FenceMessage::serialize(std::ostream& out) const {
  Message::serialize(out);
  writeI32(out, type);
  writeString(out, dccToolName);
  writeString(out, scenePath);
  writeBytePadded(out, flag);
}

void FenceMessage::deserialize(std::istream& in) {
  Message::deserialize(in);
  readValue(in, type);
  readString(in, dccToolName);
  readString(in, scenePath);
  // The flag takes a padded byte on the wire, which keeps later fields on the 4-byte boundary the
  // wire keeps.
  flag = readBytePadded(in);
}

void QueryMessage::serialize(std::ostream& out) const {
  Message::serialize(out);
  writeI32(out, queryType);
}

void QueryMessage::deserialize(std::istream& in) {
  Message::deserialize(in);
  readValue(in, queryType);
}

void ResponseMessage::serialize(std::ostream& out) const {
  Message::serialize(out);
  writeStringList(out, text);
}

void ResponseMessage::deserialize(std::istream& in) {
  Message::deserialize(in);
  readStringList(in, text);
}

}  // namespace kv
