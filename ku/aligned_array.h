// Growable array of trivially copyable elements on 64-byte aligned storage that can borrow
// elements it does not own.
//
// States: empty (all fields zero); owning (the elements are in the array's own block, or
// `data` is null with capacity 0); borrowing (the elements belong to another array or to a
// memory stream's bytes). A copy borrows the source's elements; the first writable access
// gives the borrowing array its own block (copy on first write).
//
// A borrowing array is valid only while the owner of its elements keeps them unchanged: the
// source array until it is destroyed, resized, shrunk, assigned to or written through, or the
// stream's buffer. Detach borrowing arrays before that. An array and the arrays that borrow
// from it are used by one thread at a time.
//
// Allocation failure, and a size whose byte count does not fit in size_t, throw
// std::bad_alloc and leave the array as it was. No operation leaves null data with a non-zero
// size.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "ku/aligned.h"

namespace ku {

template <class T>
class AlignedArray {
  static_assert(std::is_trivially_copyable_v<T>, "elements are copied as bytes");

public:
  // Empty: all fields zero.
  AlignedArray() noexcept = default;

  // Borrows the source's elements, whatever the source's state: same data, capacity equal to
  // the source's size. Nothing is allocated or copied.
  AlignedArray(const AlignedArray& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.size_), borrowed_(other.data_) {}

  // Takes over all fields; the source is left empty.
  AlignedArray(AlignedArray&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_),
        borrowed_(other.borrowed_) {
    other.reset();
  }

  // Nothing changes when the source shows this array's own data (itself, or a copy that
  // borrows from it); otherwise releases the own block and borrows as the copy does.
  AlignedArray& operator=(const AlignedArray& other) noexcept {
    if (other.data_ == data_) return *this;
    releaseOwn();
    data_ = borrowed_ = other.data_;
    size_ = capacity_ = other.size_;
    return *this;
  }

  // Releases the own block and takes over the source's fields; the source is left empty.
  // Self-move changes nothing. A source that borrows this array's own elements is emptied
  // and this array keeps its block (releasing it would leave this array borrowing freed
  // memory).
  AlignedArray& operator=(AlignedArray&& other) noexcept {
    if (&other == this) return *this;
    if (other.borrowed_ != nullptr && other.data_ == data_ && borrowed_ == nullptr) {
      other.reset();
      return *this;
    }
    releaseOwn();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    borrowed_ = other.borrowed_;
    other.reset();
    return *this;
  }

  // Owning: releases the block. Borrowing: releases nothing.
  ~AlignedArray() { releaseOwn(); }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // Elements the own block holds; equal to the size (at borrowing time) while borrowing.
  size_t capacity() const noexcept { return capacity_; }
  bool isBorrowed() const noexcept { return borrowed_ != nullptr; }

  // Read access: no change of state; a borrowing array is read in place. Borrowed data need
  // not be 64-byte aligned (stream bytes are not).
  const T* data() const noexcept { return data_; }
  const T& operator[](size_t i) const noexcept { return data_[i]; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }

  // Writable access: each detaches first, so it may allocate (and throw std::bad_alloc).
  T* mutableData() {
    detach();
    return data_;
  }
  T& operator[](size_t i) { return mutableData()[i]; }
  T* begin() { return mutableData(); }
  T* end() { return mutableData() + size_; }

  // Borrowing: copies the elements into an own block of exactly `size` elements (no spare
  // capacity; no block at all for size 0). Owning: nothing.
  void detach() {
    if (borrowed_ != nullptr) reallocate(size_);
  }

  // Sets the size to n without keeping the contents, for callers about to overwrite every
  // element. A borrow is forgotten (nothing copied or released). When n exceeds the capacity,
  // a block of max(n, 2 x size) elements (size 0 when the borrow was forgotten) replaces the
  // own block; otherwise the block stays. New elements are not initialised.
  void resizeDiscard(size_t n) {
    const size_t ownCapacity = borrowed_ != nullptr ? 0 : capacity_;
    const size_t ownSize = borrowed_ != nullptr ? 0 : size_;
    if (n > ownCapacity) {
      const size_t capacity = detail::grownCapacity(n, ownSize);
      adopt(detail::allocateArray<T>(capacity), capacity);  // allocated before the release
    } else if (borrowed_ != nullptr) {
      reset();  // n is 0: the borrow is simply forgotten
    }
    size_ = n;
  }

  // Makes room for n elements keeping the contents: detaches if borrowing; grows to
  // max(n, 2 x size) elements when n exceeds the capacity. The size does not change.
  void reserve(size_t n) {
    if (n > (borrowed_ != nullptr ? size_ : capacity_)) {
      reallocate(detail::grownCapacity(n, size_));
    } else {
      detach();
    }
  }

  // Reserves size + count and copies the count values after the last element. `values` may
  // point into this array's own elements.
  void append(const T* values, size_t count) {
    if (count > SIZE_MAX - size_) throw std::bad_alloc();
    const size_t needed = size_ + count;
    if (needed > (borrowed_ != nullptr ? size_ : capacity_)) {
      // Both copies happen before the old block goes, since `values` may lie inside it.
      const size_t capacity = detail::grownCapacity(needed, size_);
      T* block = detail::allocateArray<T>(capacity);
      copyElements(block, data_, size_);
      copyElements(block + size_, values, count);
      adopt(block, capacity);
    } else {
      detach();  // count is 0 if borrowing
      if (count == 1) {
        data_[size_] = *values;  // the common single append, without a library call
      } else if (count != 0) {
        std::memmove(data_ + size_, values, count * sizeof(T));
      }
    }
    size_ = needed;
  }

  // Borrowing: nothing. Owning with size 0: releases the block, all fields zero. Otherwise
  // moves the elements into a block of exactly `size` elements unless it is already that.
  void shrinkToFit() {
    if (borrowed_ != nullptr) return;
    if (size_ == 0) {
      releaseOwn();
      reset();
    } else if (size_ != capacity_) {
      reallocate(size_);
    }
  }

  // Size 0; the block and any borrow stay.
  void clear() noexcept { size_ = 0; }

  // Releases the own block, then views `count` elements owned by someone else. They must
  // not lie in this array's own block and must outlive the borrow. Throws
  // std::invalid_argument for null elements with a non-zero count (a failed stream skip).
  void borrow(const T* elements, size_t count) {
    if (elements == nullptr && count != 0) {
      throw std::invalid_argument("AlignedArray::borrow: null elements");
    }
    releaseOwn();
    // The const is cast away only to share the field; a borrowing array never writes.
    data_ = borrowed_ = const_cast<T*>(elements);
    size_ = capacity_ = count;
  }

  // Equal when the sizes are equal and the arrays show the same data or equal bytes.
  friend bool operator==(const AlignedArray& a, const AlignedArray& b) noexcept {
    return a.size_ == b.size_ && (a.data_ == b.data_ || a.size_ == 0 ||
                                  std::memcmp(a.data_, b.data_, a.size_ * sizeof(T)) == 0);
  }

private:
  static void copyElements(T* to, const T* from, size_t count) {
    if (count != 0) std::memcpy(to, from, count * sizeof(T));
  }

  void reset() noexcept {
    data_ = borrowed_ = nullptr;
    size_ = capacity_ = 0;
  }

  void releaseOwn() noexcept {
    if (borrowed_ == nullptr) alignedFree(data_);
  }

  // Makes `block` of `capacity` elements the own block, releasing the previous one.
  void adopt(T* block, size_t capacity) noexcept {
    releaseOwn();
    data_ = block;
    capacity_ = capacity;
    borrowed_ = nullptr;
  }

  // Copies the elements into a new own block of `capacity` (>= size) elements.
  void reallocate(size_t capacity) {
    T* block = detail::allocateArray<T>(capacity);
    copyElements(block, data_, size_);
    adopt(block, capacity);
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  T* borrowed_ = nullptr;
};

}  // namespace ku
