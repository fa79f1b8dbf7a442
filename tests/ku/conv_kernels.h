// The sixteen conversion kernels as one table, so that properties every conversion shares
// (tails, counts, in-place encoding, agreement with the reference) are tested once for all.
#pragma once

#include <cstdint>
#include <vector>

#include "isa_param.h"

namespace kutest {

struct ConvKernel {
  const char* name;
  int32_t srcBytes, dstBytes;  // per element
  bool encoder;                // float source, code destination
  bool inPlace;                // destination may start at the source's address
  // Runs implementation `isa` on n elements.
  void (*call)(Isa isa, void* dst, const void* src, int32_t n);
  // Calls the dispatch entry, as production code does.
  void (*dispatch)(void* dst, const void* src, int32_t n);
  // The reference model on one element: reads srcBytes, writes dstBytes.
  void (*reference)(Isa isa, uint8_t* dst, const uint8_t* src);
  // Source elements worth checking beyond random ones: for encoders, floats at and around
  // every point where the result changes; for decoders, every code (a sample for snorm32).
  std::vector<uint8_t> (*interestingSources)();
};

const std::vector<ConvKernel>& convKernels();

// Runs the reference over n source elements.
std::vector<uint8_t> referenceOutput(const ConvKernel& k, Isa isa, const uint8_t* src, int32_t n);

}  // namespace kutest
