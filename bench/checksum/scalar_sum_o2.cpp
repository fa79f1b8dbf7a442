/*
 * Sums 32-bit words into a 64-bit total: the checksum benchmark's scalar baseline.
 */
#include "scalar_sum_o2.h"

uint64_t scalarSumO2(const uint32_t* words, size_t count) {
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += words[i];
  return sum;
}
