/*
 * Maps named POSIX shared-memory objects into this process and remembers each one's device and
 * inode, so a name can later be checked against the mapping. toPosixName turns a name into its
 * "/name" form, and mapAll does the single mmap that both openExisting (the reader) and create
 * (the publisher) use. The move operations and reset keep one owner per mapping: a moved-from
 * block is left empty, and reset unmaps before clearing all four fields. Each descriptor is closed
 * once mapping is done, because the mapping alone keeps the object reachable.
 */
#include "platform/SharedMemoryBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

namespace platform {
namespace {

// POSIX names are "/name" with no further slash; anything else is refused rather than
// being interpreted by the system in some other way.
bool toPosixName(const std::string& name, std::string& out) {
  // Refuses empty names, names over 250 characters, and names holding a slash or NUL. For example
  // "frame" becomes "/frame", while "a/b" returns false and leaves `out` untouched.
  if (name.empty() || name.size() > 250 || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return false;
  out = "/" + name;
  return true;
}

// `populate` maps every page at once: cheaper than one fault per page when all are written.
std::uint8_t* mapAll(int fd, std::uint64_t size, bool writable, bool populate = false) {
  // mmap cannot map zero bytes, and a size beyond size_t would be cut short by the cast below, so
  // both cases give nullptr before any call.
  if (size == 0 || size > std::numeric_limits<std::size_t>::max()) return nullptr;
  const int prot = writable ? (PROT_READ | PROT_WRITE) : PROT_READ;
  // MAP_SHARED lets writes through this view reach every other process that maps the same object.
  const int flags = MAP_SHARED | (populate ? MAP_POPULATE : 0);
  void* p = ::mmap(nullptr, static_cast<std::size_t>(size), prot, flags, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}

}  // namespace

SharedMemoryBlock::~SharedMemoryBlock() { reset(); }

SharedMemoryBlock::SharedMemoryBlock(SharedMemoryBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      device_(std::exchange(other.device_, 0)), inode_(std::exchange(other.inode_, 0)) {}

// The self-move guard matters: without it, reset would unmap the very mapping about to be taken
// over.
SharedMemoryBlock& SharedMemoryBlock::operator=(SharedMemoryBlock&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    device_ = std::exchange(other.device_, 0);
    inode_ = std::exchange(other.inode_, 0);
  }
  return *this;
}

void SharedMemoryBlock::reset() {
  // munmap is given size_, the same length that was mapped, so the whole view is released.
  if (data_ != nullptr) ::munmap(data_, static_cast<std::size_t>(size_));
  data_ = nullptr;
  size_ = 0;
  device_ = 0;
  inode_ = 0;
}

SharedMemoryBlock::OpenStatus SharedMemoryBlock::openExisting(const std::string& name,
                                                              std::uint64_t minBytes, Access access,
                                                              SharedMemoryBlock& out) {
  // Emptied first, so that every failure path below leaves `out` empty.
  out.reset();
  std::string posixName;
  if (!toPosixName(name, posixName)) return OpenStatus::Missing;
  const bool writable = access == Access::ReadWrite;
  const int fd = ::shm_open(posixName.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
  // Only ENOENT counts as Missing; any other open failure, such as a permission refusal, is
  // Unusable.
  if (fd < 0) return errno == ENOENT ? OpenStatus::Missing : OpenStatus::Unusable;
  struct stat st {};
  OpenStatus status = OpenStatus::Unusable;
  // Owner is checked against the effective uid, and st_size is checked to be non-negative before
  // the unsigned cast. With minBytes 4096 and a 1024-byte block, the result is Unusable and
  // nothing is mapped.
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && st.st_size >= 0 &&
      static_cast<std::uint64_t>(st.st_size) >= minBytes) {
    // The whole current size is mapped, not just minBytes, so size() reports what the block really
    // holds.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (std::uint8_t* p = mapAll(fd, size, writable)) {
      out = SharedMemoryBlock(p, size, st.st_dev, st.st_ino);
      status = OpenStatus::Ok;
    }
  }
  ::close(fd);
  return status;
}

SharedMemoryBlock SharedMemoryBlock::create(const std::string& name, std::uint64_t size,
                                            Backing backing) {
  std::string posixName;
  // The bound is off_t's maximum because posix_fallocate and ftruncate both take an off_t.
  if (size == 0 || size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
      !toPosixName(name, posixName))
    return {};
  // There is no O_EXCL: an existing object of this name is opened and resized rather than refused.
  const int fd = ::shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  SharedMemoryBlock block;
  struct stat st {};
  // fstat runs first so the identity is recorded. For Reserved, posix_fallocate sets the pages
  // aside but never shrinks the object, so ftruncate follows to set the exact size of a larger
  // existing block.
  const bool sized =
      ::fstat(fd, &st) == 0 &&
      (backing == Backing::Reserved ? ::posix_fallocate(fd, 0, static_cast<off_t>(size)) == 0 &&
                                          ::ftruncate(fd, static_cast<off_t>(size)) == 0
                                    : ::ftruncate(fd, static_cast<off_t>(size)) == 0);
  if (sized) {
    // Populating is only requested for Reserved, where every page is already allocated.
    if (std::uint8_t* p = mapAll(fd, size, true, backing == Backing::Reserved))
      block = SharedMemoryBlock(p, size, st.st_dev, st.st_ino);
  }
  ::close(fd);
  return block;
}

bool SharedMemoryBlock::unlink(const std::string& name) {
  std::string posixName;
  // False both for a refused name and for a failed shm_unlink.
  return toPosixName(name, posixName) && ::shm_unlink(posixName.c_str()) == 0;
}

bool SharedMemoryBlock::isNamed(const std::string& name) const {
  std::string posixName;
  // An empty block has no identity to compare, so it is never named.
  if (!valid() || !toPosixName(name, posixName)) return false;
  const int fd = ::shm_open(posixName.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat st {};
  // Equal device and inode mean the name still leads to the object this block maps.
  const bool same = ::fstat(fd, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
  ::close(fd);
  return same;
}

}  // namespace platform
