#pragma once
// The one sink of every binary serialiser of the bridge: a file, the shared-memory transfer
// block or the renderer's socket. Serialisers call it once per part of a primitive and never
// buffer, so large arrays reach the sink as one block each.
#include <cstddef>
#include <functional>

using ByteWriter = std::function<void(const void* data, std::size_t length)>;
