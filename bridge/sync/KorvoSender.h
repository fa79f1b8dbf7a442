#pragma once
// The process-wide scene-sync sender that the handshake configures, and the handshake's own
// message counter beside it. Both are made on first use and live until the module unloads;
// SyncTestHooks.h resets them between tests.
#include <cstdint>

#include "kv/client/AsyncSceneSender.h"

// The sender, made on first use with a random session id; safe against concurrent first
// calls.
kv::AsyncSceneSender& korvoSender();

// The number of the handshake's next fence or query: each call hands out one, counting up from
// 0 for the life of the process. Used only on the calling Python thread.
std::int32_t nextHandshakeMessageId();
