// A table of 32-bit handle values for the objects of one kind.
//
// The system keeps handles in 32-bit fields (and one kind in a 16-bit field),
// so every handle the layer gives out is a small number from a table, never
// a pointer. Values are multiples of `step` from `first`, and a freed value
// is not handed out again until the table has gone round, so a stale handle
// fails instead of reaching a newer object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace plat {

template <typename T>
class HandleTable {
 public:
  HandleTable(uint32_t first, uint32_t step, uint32_t last) : first_(first), step_(step), last_(last), next_(first) {}

  // 0 when the table is full.
  uint32_t Add(std::shared_ptr<T> obj) {
    std::lock_guard<std::mutex> lock(mu_);
    const uint64_t slots = (uint64_t(last_) - first_) / step_ + 1;
    for (uint64_t tries = 0; tries < slots; ++tries) {
      uint32_t v = next_;
      next_ = (uint64_t(next_) + step_ > last_) ? first_ : next_ + step_;
      if (!map_.count(v)) {
        map_.emplace(v, std::move(obj));
        return v;
      }
    }
    return 0;
  }

  std::shared_ptr<T> Get(uint32_t v) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = map_.find(v);
    return it == map_.end() ? nullptr : it->second;
  }

  // The object removed, or null when the value was not in the table.
  std::shared_ptr<T> Remove(uint32_t v) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = map_.find(v);
    if (it == map_.end()) return nullptr;
    auto obj = std::move(it->second);
    map_.erase(it);
    return obj;
  }

  template <typename F>
  void ForEach(F&& f) const {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& [k, v] : map_) f(k, v);
  }

  size_t Size() const {
    std::lock_guard<std::mutex> lock(mu_);
    return map_.size();
  }

 private:
  mutable std::mutex mu_;
  uint32_t first_, step_, last_, next_;
  std::unordered_map<uint32_t, std::shared_ptr<T>> map_;
};

}  // namespace plat
