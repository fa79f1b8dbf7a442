// The messages that carry no scene: delete, fence, query and the query's response. Each is
// the 20-byte header (Message.h) followed by its body; constructors set the values below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kv/wire/Message.h"
#include "kv/wire/ObjectRef.h"

namespace kv {

// POST "delete": objects for the renderer to remove. Body: three object reference lists, in
// the order of the sender's three delete queues; the server gives them their meaning.
class DeleteMessage : public Message {
public:
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;

  std::vector<ObjectRef> refsA;
  std::vector<ObjectRef> refsB;
  std::vector<ObjectRef> refsC;
};

// POST "fence": opens or closes a batch. Body: int32 type, string dccToolName, string
// scenePath, uint8 flag and three zero bytes (ignored when read).
class FenceMessage : public Message {
public:
  static constexpr int32_t kBegin = 1;
  static constexpr int32_t kEnd = 2;

  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;

  int32_t type = 0;
  // A begin fence names the host tool and a path; an end fence carries two empty strings.
  std::string dccToolName;
  std::string scenePath;
  uint8_t flag = 0;
};

// POST "query": a question to the server. Body: int32 queryType.
class QueryMessage : public Message {
public:
  // Asks for the renderer's status; the response's first text is a status word.
  static constexpr int32_t kStatus = 6;

  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;

  int32_t queryType = 0;
};

// The body of the server's answer to a query. Body: a string list.
class ResponseMessage : public Message {
public:
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;

  std::vector<std::string> text;
};

}  // namespace kv
