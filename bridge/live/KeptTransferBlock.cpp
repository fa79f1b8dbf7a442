#include "bridge/live/KeptTransferBlock.h"

#include <algorithm>
#include <string>
#include <utility>

#include "bridge/link/RenderSocket.h"

namespace {

struct Kept {
  TransferBlock block;
  std::uint64_t connectionId = 0;
};

// Namespace scope: built when the library loads, so it outlives the sessions freed at exit
// (each of which may release it); its own destruction removes a block still kept then.
Kept kept;

void release() {
  kept.block = TransferBlock();
  kept.connectionId = 0;
}

}  // namespace

TransferBlock* keptTransferBlock(std::uint64_t connectionId, std::uint64_t size) {
  // A look-up of the name per send: the name is one per machine, and another process's send
  // may have put a block of its own under it, which the renderer would read in place of this.
  const bool sameConnection = kept.connectionId == connectionId && kept.block.holdsName();
  if (sameConnection && kept.block.size() >= size) return &kept.block;
  const std::uint64_t grown =
      sameConnection ? std::max(size, kept.block.size() + kept.block.size() / 4) : size;
  // The old block goes before the new one is made: the two are never in memory together.
  release();
  TransferBlock fresh = TransferBlock::create(grown);
  if (!fresh.valid() && grown > size) fresh = TransferBlock::create(size);
  if (!fresh.valid()) return nullptr;
  kept.block = std::move(fresh);
  kept.connectionId = connectionId;
  // The block goes as soon as its connection ends, however it ends.
  RenderSocket::instance().setEndListener(&releaseTransferBlock);
  return &kept.block;
}

void releaseTransferBlock(std::uint64_t connectionId) {
  if (kept.block.valid() && kept.connectionId == connectionId) release();
}

std::uint64_t keptTransferBlockSize() { return kept.block.valid() ? kept.block.size() : 0; }
