// A zero-filled working array of one call whose size the caller chooses (one entry per
// material, say). Failing to allocate it is a result, not an exception: sanitizer builds end
// the process on a failed throwing `new`, and nothing may end the host.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>

namespace zelk {

template <class T>
class WorkArray {
public:
  explicit WorkArray(std::size_t size)
      : data_(new (std::nothrow) T[size]()), size_(data_ ? size : 0) {}

  // False when the allocation failed.
  explicit operator bool() const { return data_ != nullptr; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  std::span<T> span() { return {data_.get(), size_}; }

private:
  std::unique_ptr<T[]> data_;
  std::size_t size_;
};

}  // namespace zelk
