#include "bridge/live/TransferBlock.h"

#include <algorithm>
#include <utility>

#include "bridge/link/RenderBlocks.h"

std::uint64_t materialRecordBytes(std::uint64_t nameUnits, std::uint64_t xmlUnits) {
  return 8 + 2 * nameUnits + 2 * xmlUnits;
}

std::uint64_t instanceRecordBytes(std::uint64_t meshNameUnits, std::uint64_t materialNameUnits) {
  return 72 + 2 * meshNameUnits + 2 * materialNameUnits;
}

std::uint64_t arrayBytes(std::uint64_t count, std::uint64_t elementBytes) {
  return count * elementBytes;
}

std::uint64_t pathSectionBytes(std::uint64_t jsonUnits) { return 4 + 2 * jsonUnits; }

std::uint64_t transferBlockSize(const TransferSectionSizes& sizes) {
  return std::max({sizes.materials, sizes.instances, sizes.largestArray, sizes.paths});
}

TransferBlock TransferBlock::create(std::uint64_t size) {
  TransferBlock out;
  out.name_ = rendererBlockName(kTransferBlockName);
  // A leftover block may be mapped by a renderer still reading an old send; a new object under
  // the name keeps the two apart.
  platform::SharedMemoryBlock::unlink(out.name_);
  out.block_ = platform::SharedMemoryBlock::create(out.name_, size,
                                                   platform::SharedMemoryBlock::Backing::Reserved);
  if (!out.block_.valid() || out.block_.size() < size) {
    out.release();
    out.name_.clear();
  }
  return out;
}

TransferBlock::~TransferBlock() { release(); }

TransferBlock::TransferBlock(TransferBlock&& other) noexcept
    : block_(std::move(other.block_)), name_(std::move(other.name_)) {
  other.name_.clear();
}

TransferBlock& TransferBlock::operator=(TransferBlock&& other) noexcept {
  if (this != &other) {
    release();
    block_ = std::move(other.block_);
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

void TransferBlock::release() {
  block_.reset();
  if (!name_.empty()) platform::SharedMemoryBlock::unlink(name_);
}
