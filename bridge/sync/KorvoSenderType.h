#pragma once
// Interim: what the handshake uses of the scene-sync sender, until kv's sender lands.
#include <cstdint>
#include <string>

#include "kv/client/ClientSettings.h"

struct KorvoSenderType {
  explicit KorvoSenderType(std::int32_t id) : sessionId(id) {}
  bool isExporting() const { return false; }
  std::int32_t sessionId;
  std::string scenePath;
  kv::ClientSettings clientSettings;
};
