#pragma once
// A set that iterates in the order its members were first inserted, for the same
// reason as OrderedMap: what is written from it must not depend on hash order.
#include <cstddef>
#include <functional>
#include <unordered_set>
#include <vector>

template <class T, class Hash = std::hash<T>>
class OrderedSet {
public:
  using const_iterator = typename std::vector<T>::const_iterator;

  // Adds `value` when it is not yet a member; returns whether it was added.
  bool insert(const T& value) {
    if (!members_.insert(value).second) return false;
    try {
      order_.push_back(value);
    } catch (...) {
      members_.erase(value);
      throw;
    }
    return true;
  }
  bool contains(const T& value) const { return members_.count(value) != 0; }

  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  const_iterator begin() const { return order_.begin(); }
  const_iterator end() const { return order_.end(); }

private:
  std::vector<T> order_;
  std::unordered_set<T, Hash> members_;
};
