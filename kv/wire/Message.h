// Base of the scene-sync protocol messages. A message travels as an HTTP body; the request it
// travels in tells its kind, so its bytes carry no kind code.
//
// Wire: the 20-byte header (int32 protocolVersion, int32 sessionId, int32 messageId, uint64
// timestamp), then the body of the concrete message. Each message overrides serialize and
// deserialize, calling the base's first for the header.
//
// Readers throw std::runtime_error: "Protocol version doesn't match" when the version read is
// not 126 (then nothing further is read, and the message keeps that version and its other
// previous fields), "Unexpected end of data" when the body ends early or is inconsistent.
// Messages are plain values used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

namespace kv {

inline constexpr const char* kProtocolVersionMismatch = "Protocol version doesn't match";

class Message {
public:
  static constexpr int32_t kProtocolVersion = 126;
  static constexpr size_t kHeaderBytes = 20;

  virtual ~Message();

  // Writes the header.
  virtual void serialize(std::ostream& out) const;
  // Reads and checks the header.
  virtual void deserialize(std::istream& in);
  // Fills the header for sending: protocol 126, the session and message numbers, and the
  // steady clock now.
  void stamp(int32_t session, int32_t message);

  int32_t protocolVersion = kProtocolVersion;
  // The sending session's number.
  int32_t sessionId = -1;
  // The message's number within the session.
  int32_t messageId = 0;
  // The sender's steady clock in nanoseconds when it filled the message.
  uint64_t timestamp = 0;

protected:
  Message() = default;
  Message(const Message&) = default;
  Message& operator=(const Message&) = default;
};

}  // namespace kv
