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
  // Returns the number of entries removed.
  template <class Pred>
  std::size_t eraseIf(Pred pred) {
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (auto& entry : entries_) {
      if (!pred(std::as_const(entry))) kept.push_back(std::move(entry));
    }
    const std::size_t removed = entries_.size() - kept.size();
    if (removed != 0) {
      entries_ = std::move(kept);
      rebuildIndex();
    }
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
  void rebuildIndex() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
  }

  std::vector<Entry> entries_;
  std::unordered_map<Key, std::size_t, Hash> index_;
};
