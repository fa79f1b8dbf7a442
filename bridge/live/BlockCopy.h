#pragma once
// Writes into the transfer block. Every write is checked against the block's end before any
// byte is copied, so a section that does not fit throws and never overruns the mapping.
#include <cstddef>
#include <cstdint>

#include "bridge/format/ByteWriter.h"

// A writer that copies each block to `cursor` and advances it; a block that would pass `end`
// copies nothing and throws std::length_error.
ByteWriter blockWriter(std::uint8_t*& cursor, const std::uint8_t* end);

// Copies `bytes` bytes from `source` to `destination`, a block of `capacity` bytes: large
// copies in chunks on several threads (one thread cannot draw the memory's full bandwidth),
// small ones on the calling thread. Throws std::length_error, copying nothing, when `bytes`
// exceeds `capacity`.
void copyIntoBlock(std::uint8_t* destination, std::uint64_t capacity, const void* source,
                   std::size_t bytes);
