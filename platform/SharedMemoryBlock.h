#pragma once
// A named POSIX shared-memory block mapped into this process.
//
// Readers open blocks that another process (the renderer) creates; they never create,
// truncate or remove them. The size is checked before anything is mapped, so a block that
// is shorter than the reader expects can never fault on access.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class SharedMemoryBlock {
public:
  enum class Access { ReadOnly, ReadWrite };

  enum class OpenStatus {
    Ok,
    Missing,   // no block of that name (or a name the system refuses)
    Unusable,  // the block exists but is too small, foreign-owned or cannot be mapped
  };

  SharedMemoryBlock() = default;
  ~SharedMemoryBlock();
  SharedMemoryBlock(SharedMemoryBlock&& other) noexcept;
  SharedMemoryBlock& operator=(SharedMemoryBlock&& other) noexcept;
  SharedMemoryBlock(const SharedMemoryBlock&) = delete;
  SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;

  // Opens the existing block `name` (without the leading '/') and maps all of it.
  // Fails with Unusable when it holds fewer than `minBytes` bytes or belongs to another
  // user (any local user could otherwise publish a block under a well-known name).
  // `out` is left empty unless the result is Ok. Never creates the block.
  [[nodiscard]] static OpenStatus openExisting(const std::string& name, std::uint64_t minBytes,
                                               Access access, SharedMemoryBlock& out);

  // Sparse: pages are found when first written. Reserved: every page is set aside (and mapped)
  // before the block is returned, so a full shared-memory file system fails the creation
  // instead of killing the writer with SIGBUS on some later write.
  enum class Backing { Sparse, Reserved };

  // Creates the block `name` with exactly `size` bytes (mode 0600; an existing block of that
  // name is resized) and maps it read-write. Empty result on failure or size 0.
  // For the side that publishes a block.
  [[nodiscard]] static SharedMemoryBlock create(const std::string& name, std::uint64_t size,
                                                Backing backing = Backing::Sparse);

  // Removes the name; mappings that are still open stay valid. False when it did not exist.
  // Not [[nodiscard]]: false is a normal outcome (the name was already gone); clean-ups go on.
  static bool unlink(const std::string& name);

  // Whether `name` refers to this very block now (same device and inode): false once the name
  // was removed or given to another block, e.g. one another process created under it, and for
  // an empty block. One open and status query of the name; maps nothing.
  bool isNamed(const std::string& name) const;

  bool valid() const { return data_ != nullptr; }
  std::uint8_t* data() const { return data_; }
  std::uint64_t size() const { return size_; }

  // Unmaps the view; the block itself stays.
  void reset();

private:
  SharedMemoryBlock(std::uint8_t* data, std::uint64_t size, std::uint64_t device,
                    std::uint64_t inode)
      : data_(data), size_(size), device_(device), inode_(inode) {}
  std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  // The mapped object's identity, so that a name can be told to still refer to it.
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

}  // namespace platform
