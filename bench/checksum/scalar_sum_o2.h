// Peer of the checksum benchmark: the word sum as a plain loop, compiled at -O2.
#pragma once

#include <cstddef>
#include <cstdint>

uint64_t scalarSumO2(const uint32_t* words, size_t count);
