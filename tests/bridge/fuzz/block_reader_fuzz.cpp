// Publishes arbitrary bytes (of arbitrary length) as the renderer's status and port blocks.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bridge/link/RenderBlocks.h"
#include "bridge/link/ZelkLinkState.h"
#include "platform/SharedMemoryBlock.h"

using platform::SharedMemoryBlock;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The process id keeps the block names of fuzz processes running side by side apart; static
  // builds the prefix once per process.
  static const std::string prefix = "zelkfuzz" + std::to_string(::getpid()) + "_";
  setRendererBlockPrefix(prefix);
  const std::string statusName = rendererBlockName(kStatusBlockName);
  const std::string portName = rendererBlockName(kPortBlockName);
  // The low bit of the first byte chooses whether the status read also clears.
  const bool clear = size > 0 && (data[0] & 1);
  {
    SharedMemoryBlock status = SharedMemoryBlock::create(statusName, size);
    SharedMemoryBlock port = SharedMemoryBlock::create(portName, size);
    if (size > 0 && status.valid() && port.valid()) {
      std::memcpy(status.data(), data, size);
      std::memcpy(port.data(), data, size);
    }
    const bool statusOk = readRenderStatus(clear);
    const bool portOk = readRenderPort(zelkLinkState());
    // The status read must succeed exactly when there are at least 4 bytes, and the port read at
    // 2.
    if (statusOk != (size >= 4) || portOk != (size >= 2)) __builtin_trap();
    // A clearing read zeroes status bytes 2 and 3.
    if (statusOk && clear && (status.data()[2] != 0 || status.data()[3] != 0)) __builtin_trap();
    // A read that does not clear must leave the block byte for byte as published.
    if (statusOk && !clear && std::memcmp(status.data(), data, size) != 0) __builtin_trap();
  }
  // The blocks were closed at the end of the scope above; unlinking the names lets the next input
  // create fresh blocks.
  SharedMemoryBlock::unlink(statusName);
  SharedMemoryBlock::unlink(portName);
  return 0;
}
