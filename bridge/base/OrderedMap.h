#pragma once
// A map that iterates in insertion order. Scene files and live sends walk the scene model's
// tables, and a hash-table order would make their bytes differ from run to run.
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

template <class Key, class Value, class Hash = std::hash<Key>>
class OrderedMap {
public:
  using Entry = std::pair<Key, Value>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  // The value stored under `key`, or null when there is none. Valid until the next
  // insert or erase.
  Value* find(const Key& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const Value* find(const Key& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(const Key& key) const { return index_.count(key) != 0; }

  // Appends (key, value) when the key is new and returns true; otherwise changes nothing
  // and returns false.
  bool insert(Key key, Value value) {
    auto [it, added] = index_.try_emplace(key, entries_.size());
    if (!added) return false;
    try {
      entries_.emplace_back(std::move(key), std::move(value));
    } catch (...) {
      index_.erase(it);
      throw;
    }
    return true;
  }

  // Removes every entry for which pred(entry) is true; the others keep their order.
  // Returns the number of entries removed. pred is called once per entry, in order, and
  // must not throw. Works in place without allocating, so that undoing and pruning can
  // still run when memory is exhausted.
  template <class Pred>
  std::size_t eraseIf(Pred pred) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (pred(std::as_const(entries_[i]))) {
        index_.erase(entries_[i].first);
        continue;
      }
      if (kept != i) {
        entries_[kept] = std::move(entries_[i]);
        index_.find(entries_[kept].first)->second = kept;
      }
      ++kept;
    }
    const std::size_t removed = entries_.size() - kept;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
    return removed;
  }

  void clear() {
    index_.clear();
    entries_.clear();
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

private:
  std::vector<Entry> entries_;
  std::unordered_map<Key, std::size_t, Hash> index_;
};
