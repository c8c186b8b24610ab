#include "core/BFS.h"

#include <algorithm>
#include <deque>
#include <string>

#include "engine/value/ScriptError.h"

namespace {

// Every count goes back to unreached when a search ends, also when it ends with an error,
// so the next search starts from a clean graph.
template <class F>
struct OnExit {
  F f;
  ~OnExit() { f(); }
};
template <class F>
OnExit(F) -> OnExit<F>;

}  // namespace

void BFS::Add(std::shared_ptr<BFSEntity> value) {
  if (!value) errors::ArgumentNull("value");
  if (nodeDic_.count(value->id)) return;
  nodeDic_.emplace(value->id, static_cast<int32_t>(nodeList_.size()));
  nodeList_.push_back(std::move(value));
  resolved_ = false;  // an id unknown until now may be a neighbour of a node resolved before
}

int32_t BFS::IndexOf(int32_t id) const {
  auto it = nodeDic_.find(id);
  if (it == nodeDic_.end()) errors::KeyNotFound(std::to_string(id));
  return it->second;
}

void BFS::Resolve() {
  offset_.assign(1, 0);
  offset_.reserve(nodeList_.size() + 1);
  ids_.clear();
  index_.clear();
  for (const auto& e : nodeList_) {
    for (int32_t id : e->nodes) {
      auto it = nodeDic_.find(id);
      ids_.push_back(id);
      index_.push_back(it == nodeDic_.end() ? -1 : it->second);
    }
    offset_.push_back(static_cast<uint32_t>(ids_.size()));
  }
  resolved_ = true;
}

void BFS::Sync() {
  if (resolved_) {
    // In index order, which is mostly the order of the entities in memory: one pass reads
    // every list while the search itself reads only the flat copy.
    const int32_t* listed = ids_.data();
    const size_t n = nodeList_.size();
    constexpr size_t kEntityAhead = 16, kListAhead = 8;
    for (size_t i = 0; i < n && resolved_; ++i) {
      // Each entity leads to its list: both are asked for ahead of their turn.
      if (i + kEntityAhead < n) __builtin_prefetch(nodeList_[i + kEntityAhead].get());
      if (i + kListAhead < n) __builtin_prefetch(nodeList_[i + kListAhead]->nodes.data());
      const std::vector<int32_t>& nodes = nodeList_[i]->nodes;
      const size_t count = offset_[i + 1] - offset_[i];
      if (nodes.size() != count) {
        resolved_ = false;
        break;
      }
      for (size_t k = 0; k < count; ++k)
        if (nodes[k] != listed[k]) resolved_ = false;
      listed += count;
    }
  }
  if (!resolved_) Resolve();
}

BFS::Around BFS::Neighbours(int32_t index) const {
  const size_t from = offset_[static_cast<size_t>(index)];
  return {index_.data() + from, offset_[static_cast<size_t>(index) + 1] - from};
}

void BFS::RaiseUnknown(int32_t index, size_t k) const {
  errors::KeyNotFound(std::to_string(nodeList_[static_cast<size_t>(index)]->nodes[k]));
}

void BFS::ResetCounts() {
  for (auto& e : nodeList_) e->num = INT32_MAX;
}

template <class Num>
std::vector<int32_t> BFS::WalkBack(int32_t endIndex, Num num) {
  std::vector<int32_t> reversed{nodeList_[static_cast<size_t>(endIndex)]->id};
  int32_t d = endIndex;
  while (true) {
    const int32_t want = num(d) - 1;
    const Around around = Neighbours(d);
    int32_t next = -1;
    for (size_t k = 0; k < around.count; ++k) {
      const int32_t m = around.index[k];
      if (m < 0) RaiseUnknown(d, k);
      if (num(m) == want) {
        next = m;
        break;
      }
    }
    if (next < 0) break;
    reversed.push_back(nodeList_[static_cast<size_t>(next)]->id);
    d = next;
  }
  std::reverse(reversed.begin(), reversed.end());
  return reversed;
}

std::vector<int32_t> BFS::Get(int32_t beginId, int32_t endId) {
  const int32_t begin = IndexOf(beginId);
  const int32_t end = IndexOf(endId);
  Sync();
  counts_.assign(nodeList_.size(), INT32_MAX);
  int32_t* num = counts_.data();
  num[begin] = 0;
  // Breadth-first: each node is counted once, at its shortest hop count, which is where the
  // relaxation of the original form ends as well. The begin node is expanded even when it is
  // the end node; the end node is never expanded otherwise.
  work_.clear();
  work_.push_back(begin);
  // The queue's order is scattered over the arrays of a large graph: the offsets and lists of
  // nodes further down the queue are fetched ahead.
  constexpr size_t kOffsetAhead = 32, kListAhead = 16;
  for (size_t head = 0; head < work_.size(); ++head) {
    if (head + kOffsetAhead < work_.size()) __builtin_prefetch(&offset_[static_cast<size_t>(work_[head + kOffsetAhead])]);
    if (head + kListAhead < work_.size()) __builtin_prefetch(&index_[offset_[static_cast<size_t>(work_[head + kListAhead])]]);
    const int32_t n = work_[head];
    const int32_t next = num[n] + 1;
    const Around around = Neighbours(n);
    for (size_t k = 0; k < around.count; ++k) {
      const int32_t m = around.index[k];
      if (m < 0) RaiseUnknown(n, k);
      if (m == begin || next >= num[m]) continue;
      num[m] = next;
      if (m != end) work_.push_back(m);
    }
  }
  return WalkBack(end, [num](int32_t i) { return num[i]; });
}

std::vector<int32_t> BFS::GetByStackRelaxation(int32_t beginId, int32_t endId) {
  OnExit reset{[this] { ResetCounts(); }};
  const int32_t begin = IndexOf(beginId);
  const int32_t end = IndexOf(endId);
  Sync();
  nodeList_[static_cast<size_t>(begin)]->num = 0;
  std::deque<int32_t> list{begin};
  std::vector<char> inList(nodeList_.size(), 0);
  inList[static_cast<size_t>(begin)] = 1;
  while (!list.empty()) {
    const int32_t n = list.front();
    list.pop_front();
    inList[static_cast<size_t>(n)] = 0;
    for (size_t k = 0; k < nodeList_[static_cast<size_t>(n)]->nodes.size(); ++k) {
      const int32_t m = IndexOf(nodeList_[static_cast<size_t>(n)]->nodes[k]);
      BFSEntity& me = *nodeList_[static_cast<size_t>(m)];
      const int32_t next = nodeList_[static_cast<size_t>(n)]->num + 1;
      if (m != begin && next < me.num) {
        me.num = next;
        if (m != end && !inList[static_cast<size_t>(m)]) {
          list.push_front(m);
          inList[static_cast<size_t>(m)] = 1;
        }
      }
    }
  }
  return WalkBack(end, [this](int32_t i) { return nodeList_[static_cast<size_t>(i)]->num; });
}

void BFS::Dispose() {
  nodeDic_.clear();
  nodeList_.clear();
  offset_.clear();
  ids_.clear();
  index_.clear();
  resolved_ = false;
  counts_.clear();
  counts_.shrink_to_fit();
  work_.clear();
  work_.shrink_to_fit();
}
