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
    // A creation that failed part-way may leave its empty object under the name.
    out.block_.reset();
    platform::SharedMemoryBlock::unlink(out.name_);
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

bool TransferBlock::holdsName() const {
  return valid() && name_ == rendererBlockName(kTransferBlockName) && block_.isNamed(name_);
}

void TransferBlock::release() {
  // Another process's block under the name is that process's to remove. Checking and removing
  // are two steps, and no system call removes a name only while it refers to a given block: a
  // block another process makes under the name between them loses its name, so that send
  // fails (its renderer finds no block; nothing is misread) and the next one makes a new
  // block. Host processes send in turn, so this window of a few system calls stays open.
  if (!name_.empty() && block_.isNamed(name_)) platform::SharedMemoryBlock::unlink(name_);
  block_.reset();
}
