// Arrays that end (or start) exactly at an inaccessible page, so a kernel that reads or writes
// one element past its count faults instead of passing. ASan cannot see through masked vector
// loads; the guard page can.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace kutest {

template <class T>
class Guarded {
public:
  enum class Side { after, before };

  // `count` elements placed against the guard page; `offsetBytes` shifts the start away from
  // the page's alignment (the array then ends offsetBytes before the guard, for `after`).
  explicit Guarded(size_t count, Side side = Side::after, size_t offsetBytes = 0) : count_(count) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t bytes = count * sizeof(T) + offsetBytes;
    const size_t dataPages = (bytes + page - 1) / page + 1;
    total_ = (dataPages + 1) * page;
    base_ = static_cast<uint8_t*>(
        mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) throw std::runtime_error("mmap failed");
    if (side == Side::after) {
      uint8_t* guard = base_ + dataPages * page;
      mprotect(guard, page, PROT_NONE);
      data_ = reinterpret_cast<T*>(guard - count * sizeof(T) - offsetBytes);
    } else {
      mprotect(base_, page, PROT_NONE);
      data_ = reinterpret_cast<T*>(base_ + page + offsetBytes);
    }
  }
  ~Guarded() { munmap(base_, total_); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  T* data() { return data_; }
  size_t size() const { return count_; }
  T& operator[](size_t i) { return data_[i]; }

private:
  uint8_t* base_ = nullptr;
  size_t total_ = 0;
  size_t count_ = 0;
  T* data_ = nullptr;
};

}  // namespace kutest
