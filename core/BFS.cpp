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
  ++generation_;  // an id unknown until now may be a neighbour of an entity resolved before
}

int32_t BFS::IndexOf(int32_t id) const {
  auto it = nodeDic_.find(id);
  if (it == nodeDic_.end()) errors::KeyNotFound(std::to_string(id));
  return it->second;
}

const std::vector<int32_t>& BFS::Neighbours(int32_t index) {
  BFSEntity& e = *nodeList_[static_cast<size_t>(index)];
  if (e.resolvedGeneration_ != generation_ || e.resolvedFrom_ != e.nodes) {
    e.resolved_.resize(e.nodes.size());
    for (size_t k = 0; k < e.nodes.size(); ++k) {
      auto it = nodeDic_.find(e.nodes[k]);
      e.resolved_[k] = it == nodeDic_.end() ? -1 : it->second;
    }
    e.resolvedFrom_ = e.nodes;
    e.resolvedGeneration_ = generation_;
  }
  return e.resolved_;
}

int32_t BFS::Neighbour(int32_t index, size_t k) {
  const int32_t m = Neighbours(index)[k];
  if (m < 0) errors::KeyNotFound(std::to_string(nodeList_[static_cast<size_t>(index)]->nodes[k]));
  return m;
}

void BFS::ResetCounts() {
  for (auto& e : nodeList_) e->num = INT32_MAX;
}

std::vector<int32_t> BFS::WalkBack(int32_t endIndex) {
  std::vector<int32_t> reversed{nodeList_[static_cast<size_t>(endIndex)]->id};
  int32_t d = endIndex;
  while (true) {
    const int32_t want = nodeList_[static_cast<size_t>(d)]->num - 1;
    const size_t n = Neighbours(d).size();
    int32_t next = -1;
    for (size_t k = 0; k < n; ++k) {
      const int32_t m = Neighbour(d, k);
      if (nodeList_[static_cast<size_t>(m)]->num == want) {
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
  OnExit reset{[this] { ResetCounts(); }};
  const int32_t begin = IndexOf(beginId);
  const int32_t end = IndexOf(endId);
  nodeList_[static_cast<size_t>(begin)]->num = 0;
  // Breadth-first: each node is counted once, at its shortest hop count, which is where the
  // relaxation of the original form ends as well. The begin node is expanded even when it is
  // the end node; the end node is never expanded otherwise.
  work_.clear();
  work_.push_back(begin);
  for (size_t head = 0; head < work_.size(); ++head) {
    const int32_t n = work_[head];
    const int32_t next = nodeList_[static_cast<size_t>(n)]->num + 1;
    const std::vector<int32_t>& around = Neighbours(n);  // resolved once per node
    for (size_t k = 0; k < around.size(); ++k) {
      const int32_t m = around[k];
      if (m < 0) errors::KeyNotFound(std::to_string(nodeList_[static_cast<size_t>(n)]->nodes[k]));
      BFSEntity& me = *nodeList_[static_cast<size_t>(m)];
      if (m == begin || next >= me.num) continue;
      me.num = next;
      if (m != end) work_.push_back(m);
    }
  }
  return WalkBack(end);
}

std::vector<int32_t> BFS::GetByStackRelaxation(int32_t beginId, int32_t endId) {
  OnExit reset{[this] { ResetCounts(); }};
  const int32_t begin = IndexOf(beginId);
  const int32_t end = IndexOf(endId);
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
  return WalkBack(end);
}

void BFS::Dispose() {
  nodeDic_.clear();
  nodeList_.clear();
  work_.clear();
  work_.shrink_to_fit();
}
