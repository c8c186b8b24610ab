#pragma once
// The live object graph behind GameObject and the frame loop: the scene roots in order, every
// MonoBehaviour in creation order, the deferred destroy queue, and the lifecycle transitions.
// Engine code (frame loop, scene loading) uses it; game code uses GameObject and Object.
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

  const std::vector<std::shared_ptr<GameObject>>& roots() const { return roots_; }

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
  void AddRoot(const std::shared_ptr<GameObject>& go);
  void RemoveRoot(const GameObject* go);
  void AddTemplateRoot(const std::shared_ptr<GameObject>& go);
  void RemoveTemplateRoot(const GameObject* go);
  int RootIndex(const GameObject* go) const;
  void MoveRoot(const GameObject* go, int index);
  void RegisterBehaviour(const std::shared_ptr<MonoBehaviour>& b);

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

 private:
  World() = default;
  struct Pending {
    std::weak_ptr<Object> obj;
    double due;
  };
  static bool Live(const MonoBehaviour& b);
  void StopBehaviour(MonoBehaviour& b);
  void DestroyGameObject(const std::shared_ptr<GameObject>& go);
  void DestroyComponent(const std::shared_ptr<Component>& c);
  void Compact();

  std::vector<std::shared_ptr<GameObject>> roots_;
  std::vector<std::weak_ptr<GameObject>> templates_;
  std::vector<std::shared_ptr<MonoBehaviour>> behaviours_;
  std::vector<Pending> pending_;
  uint64_t componentOrder_ = 0;
  size_t unstarted_ = 0;  // behaviours that may still need Start (an upper bound)
 public:
  // Set when an object graph node went away outside the destroy path (a dropped template).
  static inline bool compactHint = false;

 private:
  int iterating_ = 0;
  bool needsCompact_ = false;
};

}  // namespace engine
