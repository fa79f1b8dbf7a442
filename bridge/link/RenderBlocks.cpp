/*
 * Opens the renderer's named blocks for one read each and copies their words into the link state.
 * Each block's system name is the prefix stored in linkProcess() followed by a fixed name.
 */
#include "bridge/link/RenderBlocks.h"

#include <atomic>
#include <cstdint>

#include "bridge/link/LinkProcess.h"
#include "platform/Diagnostics.h"
#include "platform/SharedMemoryBlock.h"

using platform::SharedMemoryBlock;

namespace {

// The renderer writes these words at any time: access them atomically, never as plain loads.
std::uint16_t loadWord(std::uint8_t* p) {
  return std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(p)).load();
}

std::uint16_t takeWord(std::uint8_t* p) {
  return std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(p)).exchange(0);
}

void printLine(const char* text) { platform::diagLine(platform::DiagStream::Out, text); }

}  // namespace

std::string rendererBlockName(std::string_view fixedName) {
  return linkProcess().blockPrefix + std::string(fixedName);
}

void setRendererBlockPrefix(std::string prefix) { linkProcess().blockPrefix = std::move(prefix); }

bool readRenderPort(ZelkLinkState& state) {
  SharedMemoryBlock block;
  // Size 2: the block holds only the port, one uint16 at offset 0.
  const auto status = SharedMemoryBlock::openExisting(rendererBlockName(kPortBlockName), 2,
                                                      SharedMemoryBlock::Access::ReadOnly, block);
  if (status != SharedMemoryBlock::OpenStatus::Ok) {
    // Only Unusable resets the port to 0; any other failure, such as a missing block, keeps the
    // last known port.
    if (status == SharedMemoryBlock::OpenStatus::Unusable) state.port = 0;
    printLine("Port share mem error!");
    return false;
  }
  state.port = loadWord(block.data());
  return true;
}

bool readRenderStatus(bool clearCancel) {
  ZelkLinkState& state = zelkLinkState();
  SharedMemoryBlock block;
  // ReadWrite is needed only when the cancel word must be cleared. The block is 4 bytes: the
  // status at offset 0 and the cancel word at offset 2.
  const auto access =
      clearCancel ? SharedMemoryBlock::Access::ReadWrite : SharedMemoryBlock::Access::ReadOnly;
  if (SharedMemoryBlock::openExisting(rendererBlockName(kStatusBlockName), 4, access, block) !=
      SharedMemoryBlock::OpenStatus::Ok) {
    state.renderStatus = ZelkRenderNotOpen;
    return false;
  }
  state.renderStatus = static_cast<ZelkRenderStatus>(loadWord(block.data()));
  state.userCancel = clearCancel ? takeWord(block.data() + 2) : loadWord(block.data() + 2);
  return true;
}
