// Process-wide pools of scene-sync objects, handed out as shared pointers.
//
// A pooled type T is taken with T::create() (or Pool<T>::acquire() wrapped at the call site
// as createPooled does) and comes back through the shared pointer's deleter releaser<T>: the
// object is reset (PoolReset<T>, T::clear() unless a type says otherwise) and pushed on its
// pool's free list instead of being freed, so the arrays inside keep their storage for the
// next user. The free list is last in, first out; a pool only grows.
//
// Lifetime: a pool is created on its first use and never destroyed, so a release from any
// thread or static destructor finds it intact. At exit, in reverse order of creation with the
// other statics, the pool frees the objects on its free list; objects released after that
// are freed at once. Nothing pooled is left allocated, and nothing is released into a
// destroyed pool.
//
// Any thread may acquire and release. A pool's mutex is held only while its free list changes
// and while a new object is constructed; resets run on the releasing thread without it, so a
// reset may release nested pooled objects into other pools.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace kv {

// Readies a returned object for its next user. Types whose reset is not clear(), or that
// have none, specialise it.
template <class T>
struct PoolReset {
  void operator()(T& object) const { object.clear(); }
};

template <class T>
class Pool {
public:
  // The process-wide pool of T.
  static Pool& instance() {
    static Pool* const pool = new Pool;  // never destroyed, see above
    static const Closer closer{pool};
    return *pool;
  }

  // An object from the free list (in the state its last reset left), or a new default one.
  // Throws std::bad_alloc (the pool unchanged) when a new one cannot be made.
  T* acquire() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (freeList_.empty()) return new T();
    T* object = freeList_.back();
    freeList_.pop_back();
    return object;
  }

  // Takes back a reset object; frees it instead once the pool has closed, or when the free
  // list cannot grow.
  void release(T* object) noexcept {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!closed_) {
        try {
          freeList_.push_back(object);
          return;
        } catch (const std::bad_alloc&) {
        }
      }
    }
    delete object;
  }

  // Objects ready for reuse.
  size_t freeCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return freeList_.size();
  }

private:
  // The pool's part of the exit: frees the free list, then frees later releases at once.
  struct Closer {
    Pool* pool;
    ~Closer() { pool->releaseAll(); }
  };

  Pool() = default;

  void releaseAll() noexcept {
    std::vector<T*> objects;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      objects.swap(freeList_);
    }
    for (T* object : objects) delete object;
  }

  mutable std::mutex mutex_;
  std::vector<T*> freeList_;
  bool closed_ = false;
};

// The pooled shared pointer's deleter: resets the object and returns it to its pool.
template <class T>
struct releaser {
  void operator()(T* object) const noexcept {
    if (object == nullptr) return;
    PoolReset<T>{}(*object);
    Pool<T>::instance().release(object);
  }
};

// The body of T::create(): an object from T's pool, returned to it when the last owner lets
// go. Should the shared pointer's bookkeeping fail to allocate, the object goes back first.
template <class T>
std::shared_ptr<T> createPooled() {
  return std::shared_ptr<T>(Pool<T>::instance().acquire(), releaser<T>{});
}

// The body of T::create(std::istream&): a pooled object read from `in`. When the read throws,
// the pointer's release returns the half-read object to its pool as the error leaves.
template <class T, class Stream>
std::shared_ptr<T> readPooled(Stream& in) {
  std::shared_ptr<T> object = createPooled<T>();
  object->deserialize(in);
  return object;
}

}  // namespace kv
