#pragma once
// The live object graph behind GameObject and the frame loop: the scene roots in order, every
// MonoBehaviour in creation order, the deferred destroy queue, and the lifecycle transitions.
// Engine code (frame loop, scene loading) uses it; game code uses GameObject and Object.
//
// Each frame pass walks a dense list of its own: the behaviours not started yet for Start, and
// for Update and LateUpdate the started, enabled and live behaviours that override the hook,
// in creation order. The lists follow the lifecycle (Sync, Start, destroy); an entry that
// stops running is dropped by the next walk or compaction. Roots and templates know their
// slot in their list, so that removing one takes constant time; the root list closes its
// holes before anyone reads it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

namespace engine {

class World {
 public:
  static World& Instance();

  // The scene roots in order.
  const std::vector<std::shared_ptr<GameObject>>& roots() {
    if (rootHoles_ > 0) CompactRoots();
    return roots_;
  }

  // Frame passes (Engine::Step).
  void RunStart();
  void RunUpdate();
  void RunLateUpdate();
  void ProcessDestroys(double gameTime);
  void ForEachActiveBehaviour(const std::function<void(MonoBehaviour&)>& fn);

  // Destroy machinery.
  void ScheduleDestroy(const std::shared_ptr<Object>& obj, double dueGameTime);
  void DestroyNow(const std::shared_ptr<Object>& obj);
  // Destroys every root not kept across loads (kept ones too with `includeKept`), in order.
  void DestroyRoots(bool includeKept);
  // Everything: scene roots, kept roots and templates; clears the queues.
  void ResetForTests();

  // Graph bookkeeping (GameObject and Transform call these).
  uint64_t NextComponentOrder() { return ++componentOrder_; }
  // Counts moves of objects between parents (SetParent), so that caches of what lies below an
  // object (the panels' widget lists) can tell that they may be stale.
  uint64_t reparentCount() const { return reparents_; }
  void NoteReparent() { ++reparents_; }
  void AddRoot(const std::shared_ptr<GameObject>& go);
  void RemoveRoot(GameObject* go);
  void AddTemplateRoot(const std::shared_ptr<GameObject>& go);
  void RemoveTemplateRoot(GameObject* go);
  int RootIndex(const GameObject* go);
  void MoveRoot(const GameObject* go, int index);
  void RegisterBehaviour(const std::shared_ptr<MonoBehaviour>& b);
  // Takes a behaviour out of the pass lists given as bits (it stopped running, or has no hook).
  void Unlist(MonoBehaviour& b, uint8_t bits);

  // Lifecycle transitions.
  // Re-computes the cached hierarchy flags of `go`'s subtree and runs Awake/OnEnable or OnDisable
  // on the behaviours whose live state (enabled, active in hierarchy, in scene) changed.
  void RefreshSubtree(GameObject& go);
  // A behaviour was just attached: Awake/OnEnable when its object is live.
  void ComponentAttached(const std::shared_ptr<Component>& c);
  // Brings one behaviour's hooks in line with its state: Awake when first live, OnEnable when it
  // becomes enabled and live, OnDisable (and the end of its routines) when it stops being so.
  void Sync(MonoBehaviour& b);
  // Marks a tree that never entered the scene destroyed, without any hook (failed builds).
  void Discard(const std::shared_ptr<GameObject>& go);
  // Builds a GameObject with its Transform that is in no list yet (Instantiate, file reader).
  static std::shared_ptr<GameObject> NewDetached(const std::string& name);
  // Appends a detached object as the last child of `parent` (no lifecycle; call RefreshSubtree).
  static void AttachChild(const std::shared_ptr<GameObject>& parent, const std::shared_ptr<GameObject>& child);

  // Pre-order list of a subtree.
  static void Collect(const std::shared_ptr<GameObject>& go, std::vector<std::shared_ptr<GameObject>>& out);
  // Calls a hook, logging (not propagating) what it throws.
  template <class F>
  static void Guard(MonoBehaviour& b, const char* hook, F&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      LogHookException(b, hook, &e);
    } catch (...) {
      LogHookException(b, hook, nullptr);
    }
  }
  static void LogHookException(MonoBehaviour& b, const char* hook, const std::exception* e);

  // Pending destroys (for tests and diagnostics).
  size_t pendingDestroyCount() const { return pending_.size(); }
  size_t behaviourCount() const { return behaviours_.size(); }
  // Entries of a pass list (Update, or LateUpdate when `late`), with those not joined yet.
  size_t passListSize(bool late) const {
    const PassList& l = passes_[late ? 1 : 0];
    return l.items.size() + l.pending.size();
  }

 private:
  World() = default;
  struct Pending {
    std::weak_ptr<Object> obj;
    double due;
  };
  // One entry of a pass list: the behaviour to call and its creation order, so that walks,
  // inserts and merges read the list only. A hole (behaviour taken out) keeps its order, and
  // the list stays sorted by order, holes included.
  struct PassEntry {
    MonoBehaviour* behaviour;  // null: a hole
    uint64_t order;
  };
  // One frame pass's behaviours. The entries are plain pointers: behaviours_ keeps them alive
  // until Compact, which drops destroyed ones from every list first.
  struct PassList {
    std::vector<PassEntry> items;         // creation order
    std::vector<MonoBehaviour*> pending;  // became runnable outside the walk: joined before the next
    size_t holes = 0;
    bool walking = false;
    size_t cursor = 0;  // while walking: index of the entry being called
  };
  static bool Live(const MonoBehaviour& b);
  // Started, enabled and live (OnEnable delivered and no OnDisable since), not being destroyed.
  static bool Runs(const MonoBehaviour& b) {
    return b.started_ && b.onEnabled_ && !b.destroying_ && !b.destroyed();
  }
  // Brings a behaviour's pass-list entries in line with Runs and its hooks.
  void Relist(MonoBehaviour& b);
  template <int kPass>
  void RunPass(const char* hook);
  static void JoinPending(PassList& list, int pass);
  static void CloseHoles(PassList& list, int pass);
  void CompactRoots();
  void StopBehaviour(MonoBehaviour& b);
  void DestroyGameObject(const std::shared_ptr<GameObject>& go);
  void DestroyComponent(const std::shared_ptr<Component>& c);
  void Compact();

  std::vector<std::shared_ptr<GameObject>> roots_;  // null entries are holes (rootHoles_ of them)
  std::vector<std::weak_ptr<GameObject>> templates_;
  std::vector<std::shared_ptr<MonoBehaviour>> behaviours_;
  std::vector<MonoBehaviour*> unstarted_;  // registered and not started yet, in creation order
  // Some behaviour in unstarted_ may start: set when one becomes enabled and live, so that
  // frames with nothing to start do not scan the ones waiting (disabled or inactive).
  bool startDue_ = false;
  PassList passes_[2];                     // Update, LateUpdate
  std::vector<Pending> pending_;
  uint64_t componentOrder_ = 0;
  uint64_t reparents_ = 0;
  // Inside ProcessDestroys' pass, and the parents whose lists it sweeps after the pass.
  int destroyPass_ = 0;
  std::vector<std::shared_ptr<GameObject>> sweptParents_;
  size_t rootHoles_ = 0;
 public:
  // Set when an object graph node went away outside the destroy path (a dropped template).
  static inline bool compactHint = false;

 private:
  int iterating_ = 0;
  bool needsCompact_ = false;
  // Lists RefreshSubtree reuses, so that re-parenting allocates nothing once they have grown.
  // A nested refresh (from a hook) finds the outer one's lists taken and uses lists of its own.
  std::vector<std::vector<std::shared_ptr<GameObject>>> spareNodeLists_;
  std::vector<std::vector<std::shared_ptr<Component>>> spareComponentLists_;
};

}  // namespace engine
