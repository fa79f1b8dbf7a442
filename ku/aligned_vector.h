// Growable array of trivially copyable elements on 64-byte aligned storage that always owns
// its block (no borrowing, no copies). Contents are not kept when it grows.
#pragma once

#include <cstddef>
#include <type_traits>

#include "ku/aligned.h"

namespace ku {

template <class T>
class AlignedVector {
  static_assert(std::is_trivially_copyable_v<T>, "elements are never constructed");

public:
  AlignedVector() noexcept = default;
  // Releases the block.
  ~AlignedVector() { alignedFree(data_); }
  // A copy would release the same block twice.
  AlignedVector(const AlignedVector&) = delete;
  AlignedVector& operator=(const AlignedVector&) = delete;

  size_t size() const noexcept { return size_; }
  size_t capacity() const noexcept { return capacity_; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T& operator[](size_t i) noexcept { return data_[i]; }
  const T& operator[](size_t i) const noexcept { return data_[i]; }

  // Sets the size to n. When n exceeds the capacity, a block of max(n, 2 x size) elements
  // replaces the old one and no element is kept; otherwise the block stays. New elements are
  // not initialised. Throws std::bad_alloc (vector unchanged) when no block can be had.
  void resize(size_t n) {
    if (n > capacity_) {
      const size_t capacity = detail::grownCapacity(n, size_);
      T* block = detail::allocateArray<T>(capacity);
      alignedFree(data_);
      data_ = block;
      capacity_ = capacity;
    }
    size_ = n;
  }

private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace ku
