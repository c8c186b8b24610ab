#pragma once
// A multicast event: callbacks in the order they were added. Add returns an id that Remove
// takes; Set replaces every callback with one (the assignment of a delegate). Callbacks added
// or removed while the event runs take effect from the next Invoke.
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... A>
class Multicast {
 public:
  using Fn = std::function<void(A...)>;
  int Add(Fn fn) {
    if (!fn) return 0;
    items_.push_back({++nextId_, std::move(fn)});
    return nextId_;
  }
  // False when no callback has that id.
  bool Remove(int id) {
    auto n = items_.size();
    std::erase_if(items_, [id](const Item& i) { return i.id == id; });
    return items_.size() != n;
  }
  int Set(Fn fn) {
    items_.clear();
    return Add(std::move(fn));
  }
  void Clear() { items_.clear(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void Invoke(A... args) const {
    auto copy = items_;
    for (auto& i : copy) i.fn(args...);
  }

 private:
  struct Item {
    int id;
    Fn fn;
  };
  std::vector<Item> items_;
  int nextId_ = 0;
};

}  // namespace engine
