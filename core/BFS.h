#pragma once
// Shortest-hop path search over a graph of numbered nodes. Get walks breadth-first from the
// begin node (the end node is reached but never expanded), then walks back from the end node
// taking, at each node, the first neighbour in its own list whose hop count is one less.
// Neighbour lists are expected to be symmetric; an id that is not registered raises
// KeyNotFoundException when the search reaches it.
//
// GetByStackRelaxation is the search in its original form (a work list used as a stack,
// relaxed until no count improves); it computes the same counts and so the same paths, and
// is kept to check the breadth-first form against.
#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct BFSEntity {
  int32_t id = 0;
  std::vector<int32_t> nodes;  // neighbour ids, in order
  int32_t num = INT32_MAX;     // hop count from the begin node during a search

  BFSEntity() = default;
  BFSEntity(int32_t id_, std::vector<int32_t> nodes_) : id(id_), nodes(std::move(nodes_)) {}

 private:
  friend class BFS;
  // Neighbour indices resolved from `nodes` (-1: not registered), valid while `resolvedFrom`
  // equals `nodes` and no entity was added since.
  std::vector<int32_t> resolved_;
  std::vector<int32_t> resolvedFrom_;
  uint64_t resolvedGeneration_ = 0;
};

class BFS {
 public:
  // Ignored when an entity with the same id is registered.
  void Add(std::shared_ptr<BFSEntity> value);
  // The ids of the path, begin first, end last; only the end id when it is unreachable.
  std::vector<int32_t> Get(int32_t beginId, int32_t endId);
  std::vector<int32_t> GetByStackRelaxation(int32_t beginId, int32_t endId);
  void Dispose();

  size_t Count() const { return nodeList_.size(); }

 private:
  int32_t IndexOf(int32_t id) const;
  const std::vector<int32_t>& Neighbours(int32_t index);
  int32_t Neighbour(int32_t index, size_t k);
  std::vector<int32_t> WalkBack(int32_t endIndex);
  void ResetCounts();

  std::unordered_map<int32_t, int32_t> nodeDic_;  // id -> index in nodeList_
  std::vector<std::shared_ptr<BFSEntity>> nodeList_;
  std::vector<int32_t> work_;  // the search's queue, reused between searches
  uint64_t generation_ = 1;
};
