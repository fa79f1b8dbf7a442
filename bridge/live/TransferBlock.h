#pragma once
// The shared-memory block of a live send. The plug-in makes it afresh for a connection's first
// send, sized for the largest section it will hold, keeps it for the connection's later sends
// (KeptTransferBlock.h) and writes one section at a time from offset 0; the renderer opens it
// by name when a section is announced.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SharedMemoryBlock.h"

// Fixed name of the transfer block (before the renderer block-name prefix, see RenderBlocks.h).
inline constexpr std::string_view kTransferBlockName = "84FB12B2EBCB82AB1DEDE669D1309DB6";

// Bytes of one record or section in the block, counted in 64 bits so that no scene size wraps.
// A material record: two strings (name, XML) of the given UTF-16 lengths.
std::uint64_t materialRecordBytes(std::uint64_t nameUnits, std::uint64_t xmlUnits);
// An instance record: two strings (mesh name, material name) and 16 floats.
std::uint64_t instanceRecordBytes(std::uint64_t meshNameUnits, std::uint64_t materialNameUnits);
// A mesh array of `count` elements of `elementBytes` each, written raw.
std::uint64_t arrayBytes(std::uint64_t count, std::uint64_t elementBytes);
// The instance-path section: one string of the given length.
std::uint64_t pathSectionBytes(std::uint64_t jsonUnits);

// What the block must hold: the whole material section, the whole instance section, the
// largest single mesh array and the path section, one at a time.
struct TransferSectionSizes {
  std::uint64_t materials = 0;
  std::uint64_t instances = 0;
  std::uint64_t largestArray = 0;
  std::uint64_t paths = 0;
};

// The block size: the largest of the sections.
std::uint64_t transferBlockSize(const TransferSectionSizes& sizes);

// A transfer block, mapped read-write; unmapped when destroyed, and its name removed then
// while the name still refers to it (another process may have made a block of its own under
// the one name since).
class TransferBlock {
public:
  // A fresh block of exactly `size` bytes under the prefixed transfer-block name: a block of
  // that name left behind (by a send that crashed) is removed first, never reused, and every
  // page is reserved up front. Empty (valid() false) when the block cannot be made.
  [[nodiscard]] static TransferBlock create(std::uint64_t size);

  TransferBlock() = default;
  ~TransferBlock();
  TransferBlock(TransferBlock&& other) noexcept;
  TransferBlock& operator=(TransferBlock&& other) noexcept;

  bool valid() const { return block_.valid(); }
  std::uint8_t* data() const { return block_.data(); }
  std::uint64_t size() const { return block_.size(); }
  // The block's system name (prefix included, no leading '/').
  const std::string& name() const { return name_; }
  // Whether the renderer finds this block under the transfer-block name now: the name prefix
  // is unchanged and the name still refers to this block, not to one that another process's
  // send made under it since.
  bool holdsName() const;

private:
  void release();
  platform::SharedMemoryBlock block_;
  std::string name_;
};
