#pragma once
// Shortest-hop path search over a graph of numbered nodes. Get walks breadth-first from the
// begin node (the end node is reached but never expanded), then walks back from the end node
// taking, at each node, the first neighbour in its own list whose hop count is one less.
// Neighbour lists are expected to be symmetric; an id that is not registered raises
// KeyNotFoundException when the search reaches it.
//
// GetByStackRelaxation is the search in its original form (a work list used as a stack,
// relaxed until no count improves, on the entities' `num`); it computes the same counts and
// so the same paths, and is kept to check the breadth-first form against. Get keeps its
// counts in an array of its own and reads the neighbour lists through a flat copy resolved to
// indices, checked against every entity's list before the search (a list edited between
// searches is read again).
#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct BFSEntity {
  int32_t id = 0;
  std::vector<int32_t> nodes;  // neighbour ids, in order
  int32_t num = INT32_MAX;     // hop count from the begin node during a stack-relaxation search

  BFSEntity() = default;
  BFSEntity(int32_t id_, std::vector<int32_t> nodes_) : id(id_), nodes(std::move(nodes_)) {}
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
  // A node's neighbours as indices (-1: not registered), `count` of them.
  struct Around {
    const int32_t* index;
    size_t count;
  };
  int32_t IndexOf(int32_t id) const;
  void Resolve();
  // The flat copy matches every entity's list afterwards (re-resolved when one differs).
  void Sync();
  Around Neighbours(int32_t index) const;
  void RaiseUnknown(int32_t index, size_t k) const;
  template <class Num>
  std::vector<int32_t> WalkBack(int32_t endIndex, Num num);
  void ResetCounts();

  std::unordered_map<int32_t, int32_t> nodeDic_;  // id -> index in nodeList_
  std::vector<std::shared_ptr<BFSEntity>> nodeList_;
  // The neighbour lists as listed (ids_) and resolved (index_): node i's are at
  // offset_[i] .. offset_[i + 1]. Checked against the entities' lists before every search,
  // rebuilt when an entity was added or a list was edited.
  std::vector<uint32_t> offset_;
  std::vector<int32_t> ids_, index_;
  bool resolved_ = false;
  std::vector<int32_t> counts_;  // Get's hop counts by index
  std::vector<int32_t> work_;    // Get's queue, reused between searches
};
