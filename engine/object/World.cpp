#include "engine/object/World.h"

#include <algorithm>
#include <string>

#include "engine/object/Transform.h"
#include "engine/runtime/Coroutine.h"
#include "engine/runtime/Invoke.h"
#include "engine/runtime/Log.h"

namespace engine {

void World::Collect(const std::shared_ptr<GameObject>& go, std::vector<std::shared_ptr<GameObject>>& out) {
  out.push_back(go);
  for (const auto& child : go->transform_->kids()) Collect(child, out);
}

World& World::Instance() {
  static World world;
  return world;
}

bool World::Live(const MonoBehaviour& b) {
  if (b.destroyed() || b.destroying_) return false;
  const GameObject* go = b.ownerRaw_;
  return go && !go->destroying_ && go->activeInHierarchy_ && go->inScene_;
}

void World::LogHookException(MonoBehaviour& b, const char* hook, const std::exception* e) {
  if (e) {
    Debug::LogException(*e, std::string("in ") + b.typeName() + "." + hook);
  } else {
    Debug::LogError(std::string("Unknown exception in ") + b.typeName() + "." + hook);
  }
}

void World::StopBehaviour(MonoBehaviour& b) {
  if (b.routineCount_ > 0) Routines::StopAll(&b);
}

void World::Sync(MonoBehaviour& b) {
  bool live = Live(b);
  if (live && !b.awoken_) {
    b.awoken_ = true;
    Guard(b, "Awake", [&] { b.Awake(); });
    live = Live(b);
  }
  const bool want = live && b.enabled_;
  if (want && !b.started_) startDue_ = true;
  if (want && !b.onEnabled_) {
    b.onEnabled_ = true;
    Guard(b, "OnEnable", [&] { b.OnEnable(); });
  } else if (!want && b.onEnabled_) {
    b.onEnabled_ = false;
    Guard(b, "OnDisable", [&] { b.OnDisable(); });
  }
  // Routines end when the host is disabled, deactivated or destroyed.
  if (!(Live(b) && b.enabled_)) StopBehaviour(b);
  Relist(b);
}

void World::Relist(MonoBehaviour& b) {
  if (!Runs(b)) {
    Unlist(b, MonoBehaviour::kUpdatePass | MonoBehaviour::kLateUpdatePass);
    return;
  }
  for (int pass = 0; pass < 2; ++pass) {
    const uint8_t bit = pass == 0 ? MonoBehaviour::kUpdatePass : MonoBehaviour::kLateUpdatePass;
    if (!(b.passHooks_ & bit) || (b.passListed_ & bit)) continue;
    b.passListed_ |= bit;
    PassList& list = passes_[pass];
    if (list.walking && list.cursor < list.items.size() && b.order_ > list.items[list.cursor].order) {
      // Not reached yet by the running walk: it is called in this pass, in its place.
      auto at = std::upper_bound(list.items.begin() + static_cast<long>(list.cursor) + 1, list.items.end(), b.order_,
                                 [](uint64_t order, const PassEntry& e) { return order < e.order; });
      const auto from = static_cast<size_t>(at - list.items.begin());
      list.items.insert(at, PassEntry{&b, b.order_});
      for (size_t i = from; i < list.items.size(); ++i) {
        if (MonoBehaviour* m = list.items[i].behaviour) m->passSlot_[pass] = i;
      }
    } else {
      b.passSlot_[pass] = MonoBehaviour::kPendingPassSlot;
      list.pending.push_back(&b);
    }
  }
}

void World::Unlist(MonoBehaviour& b, uint8_t bits) {
  for (int pass = 0; pass < 2; ++pass) {
    const uint8_t bit = pass == 0 ? MonoBehaviour::kUpdatePass : MonoBehaviour::kLateUpdatePass;
    if (!(bits & bit) || !(b.passListed_ & bit)) continue;
    b.passListed_ &= static_cast<uint8_t>(~bit);
    PassList& list = passes_[pass];
    const size_t slot = b.passSlot_[pass];
    b.passSlot_[pass] = MonoBehaviour::kNoPassSlot;
    // A pending entry stays in its list and is skipped when joined.
    if (slot < list.items.size() && list.items[slot].behaviour == &b) {
      list.items[slot].behaviour = nullptr;
      ++list.holes;
    }
  }
}

namespace {
template <class T>
std::vector<T> TakeSpare(std::vector<std::vector<T>>& spares) {
  if (spares.empty()) return {};
  std::vector<T> list = std::move(spares.back());
  spares.pop_back();
  return list;
}
template <class T>
void GiveBack(std::vector<std::vector<T>>& spares, std::vector<T>& list) {
  list.clear();
  spares.push_back(std::move(list));
}
}  // namespace

void World::RefreshSubtree(GameObject& go) {
  std::vector<std::shared_ptr<GameObject>> nodes = TakeSpare(spareNodeLists_);
  std::vector<std::shared_ptr<Component>> comps = TakeSpare(spareComponentLists_);
  Collect(go.selfShared(), nodes);
  for (const auto& n : nodes) {
    auto parent = n->transform_->parent_.lock();
    if (parent) {
      n->inScene_ = parent->inScene_;
      n->activeInHierarchy_ = n->activeSelf_ && parent->activeInHierarchy_;
    } else {
      n->activeInHierarchy_ = n->activeSelf_;
    }
  }
  for (const auto& n : nodes) {
    if (n->destroyed()) continue;
    // Copy: hooks may add or remove components.
    comps.assign(n->components_.begin(), n->components_.end());
    for (const auto& c : comps) {
      if (auto* b = AsMonoBehaviour(c.get()); b && !b->destroyed()) Sync(*b);
    }
  }
  // Released only now, after every hook: the lists may hold the last references.
  GiveBack(spareComponentLists_, comps);
  GiveBack(spareNodeLists_, nodes);
}

void World::ComponentAttached(const std::shared_ptr<Component>& c) {
  if (auto b = std::dynamic_pointer_cast<MonoBehaviour>(c)) {
    RegisterBehaviour(b);
    Sync(*b);
  }
}

void World::RegisterBehaviour(const std::shared_ptr<MonoBehaviour>& b) {
  behaviours_.push_back(b);
  unstarted_.push_back(b.get());
  startDue_ = true;
}

void World::AddRoot(const std::shared_ptr<GameObject>& go) {
  go->inScene_ = true;
  go->rootSlot_ = roots_.size();
  roots_.push_back(go);
}

void World::RemoveRoot(GameObject* go) {
  const size_t slot = go->rootSlot_;
  if (slot >= roots_.size() || roots_[slot].get() != go) return;
  go->rootSlot_ = GameObject::kNoSlot;
  ++rootHoles_;
  roots_[slot].reset();  // last: this may release the object
}

void World::CompactRoots() {
  size_t w = 0;
  for (size_t i = 0; i < roots_.size(); ++i) {
    if (!roots_[i]) continue;
    if (w != i) roots_[w] = std::move(roots_[i]);
    roots_[w]->rootSlot_ = w;
    ++w;
  }
  roots_.resize(w);
  rootHoles_ = 0;
}

void World::AddTemplateRoot(const std::shared_ptr<GameObject>& go) {
  go->inScene_ = false;
  go->templateSlot_ = templates_.size();
  templates_.push_back(go);
}

void World::RemoveTemplateRoot(GameObject* go) {
  const size_t slot = go->templateSlot_;
  if (slot >= templates_.size()) return;
  go->templateSlot_ = GameObject::kNoSlot;
  // An expired entry is a hole; Compact closes them.
  if (templates_[slot].lock().get() == go) {
    templates_[slot].reset();
    needsCompact_ = true;
  }
}

int World::RootIndex(const GameObject* go) {
  if (rootHoles_ > 0) CompactRoots();
  const size_t slot = go->rootSlot_;
  if (slot >= roots_.size() || roots_[slot].get() != go) return -1;
  return static_cast<int>(slot);
}

void World::MoveRoot(const GameObject* go, int index) {
  int cur = RootIndex(go);
  if (cur < 0) return;
  auto keep = roots_[static_cast<size_t>(cur)];
  roots_.erase(roots_.begin() + cur);
  index = std::clamp(index, 0, static_cast<int>(roots_.size()));
  roots_.insert(roots_.begin() + index, keep);
  const size_t lo = static_cast<size_t>(std::min(cur, index)), hi = static_cast<size_t>(std::max(cur, index));
  for (size_t i = lo; i <= hi && i < roots_.size(); ++i) roots_[i]->rootSlot_ = i;
}

std::shared_ptr<GameObject> World::NewDetached(const std::string& name) {
  auto go = std::make_shared<GameObject>(GameObject::Private{}, name);
  auto t = std::make_shared<Transform>();
  t->owner_ = go;
  t->ownerRaw_ = go.get();
  t->order_ = Instance().NextComponentOrder();
  go->transform_ = t;
  go->components_.push_back(t);
  go->inScene_ = false;
  return go;
}

void World::AttachChild(const std::shared_ptr<GameObject>& parent, const std::shared_ptr<GameObject>& child) {
  parent->transform_->children_.push_back(child);
  child->transform_->parent_ = parent;
}

// ---- frame passes ---------------------------------------------------------------------------
// Behaviours added during a pass are appended after the snapshot size and wait for the next
// frame; behaviours destroyed during a pass stay in the list (marked) until the end of the frame.

void World::RunStart() {
  if (!startDue_) return;
  // Behaviours that become startable from here on (in the Start calls below) set it again.
  startDue_ = false;
  if (unstarted_.empty()) return;
  ++iterating_;
  const size_t n = unstarted_.size();
  for (size_t i = 0; i < n; ++i) {
    MonoBehaviour* b = unstarted_[i];
    if (b->started_ || b->destroyed()) continue;
    if (!b->awoken_ || !b->enabled_ || !Live(*b)) continue;  // waits for a later frame
    b->started_ = true;
    Guard(*b, "Start", [b] { b->Start(); });
    Relist(*b);
  }
  --iterating_;
  // Behaviours registered by the Start calls above stay for the next frame.
  std::erase_if(unstarted_, [](const MonoBehaviour* b) { return b->started_ || b->destroyed(); });
}

void World::CloseHoles(PassList& list, int pass) {
  size_t w = 0;
  for (size_t i = 0; i < list.items.size(); ++i) {
    const PassEntry e = list.items[i];
    if (!e.behaviour) continue;
    if (w != i) {
      list.items[w] = e;
      e.behaviour->passSlot_[pass] = w;
    }
    ++w;
  }
  list.items.resize(w);
  list.holes = 0;
}

void World::JoinPending(PassList& list, int pass) {
  if (list.holes > 0) CloseHoles(list, pass);
  if (list.pending.empty()) return;
  // Entries taken out again before joining, or queued twice, are skipped.
  std::erase_if(list.pending, [pass](MonoBehaviour* b) {
    if (b->passSlot_[pass] != MonoBehaviour::kPendingPassSlot) return true;
    b->passSlot_[pass] = MonoBehaviour::kNoPassSlot - 2;  // marks the first copy as taken
    return false;
  });
  auto byOrder = [](const MonoBehaviour* a, const MonoBehaviour* b) { return a->order_ < b->order_; };
  std::sort(list.pending.begin(), list.pending.end(), byOrder);
  // Merge from the back, in place (std::inplace_merge would take scratch memory).
  auto& items = list.items;
  size_t i = items.size(), j = list.pending.size();
  items.resize(i + j);
  size_t out = items.size();
  while (j > 0) {
    PassEntry e;
    if (i > 0 && items[i - 1].order > list.pending[j - 1]->order_) {
      e = items[--i];
    } else {
      MonoBehaviour* b = list.pending[--j];
      e = PassEntry{b, b->order_};
    }
    items[--out] = e;
    e.behaviour->passSlot_[pass] = out;
  }
  list.pending.clear();
}

template <int kPass>
void World::RunPass(const char* hook) {
  PassList& list = passes_[kPass];
  if (list.items.empty() && list.pending.empty()) return;
  JoinPending(list, kPass);
  ++iterating_;
  list.walking = true;
  // By index: a behaviour enabled during the walk may be inserted after the cursor. Entries
  // are exactly the running behaviours with the hook; one that stops running leaves a hole.
  for (size_t i = 0; i < list.items.size(); ++i) {
    MonoBehaviour* b = list.items[i].behaviour;
    if (!b) continue;
    list.cursor = i;
    if constexpr (kPass == 0) {
      Guard(*b, hook, [b] { b->Update(); });
    } else {
      Guard(*b, hook, [b] { b->LateUpdate(); });
    }
  }
  list.walking = false;
  --iterating_;
  if (list.holes > 0) CloseHoles(list, kPass);
}

void World::RunUpdate() { RunPass<0>("Update"); }
void World::RunLateUpdate() { RunPass<1>("LateUpdate"); }

void World::ForEachActiveBehaviour(const std::function<void(MonoBehaviour&)>& fn) {
  ++iterating_;
  const size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i) {
    MonoBehaviour* b = behaviours_[i].get();
    if (!b->awoken_ || !b->enabled_ || !Live(*b)) continue;
    fn(*b);
  }
  --iterating_;
}

// ---- destroy ----------------------------------------------------------------------------------

void World::ScheduleDestroy(const std::shared_ptr<Object>& obj, double dueGameTime) {
  pending_.push_back({obj, dueGameTime});
}

void World::ProcessDestroys(double gameTime) {
  if (pending_.empty() && !needsCompact_ && !compactHint) return;  // nothing to destroy or drop
  // In request order; destroys requested by OnDestroy handlers (appended meanwhile) that are
  // already due run in this same pass. Entries not due yet move down over the finished ones.
  size_t kept = 0;
  ++destroyPass_;
  for (size_t i = 0; i < pending_.size(); ++i) {
    Pending p = std::move(pending_[i]);
    auto obj = p.obj.lock();
    if (!obj || obj->destroyed()) continue;
    if (p.due > gameTime) {
      pending_[kept++] = std::move(p);
      continue;
    }
    DestroyNow(obj);
  }
  --destroyPass_;
  for (const auto& p : sweptParents_) p->transform_->kids();
  sweptParents_.clear();
  pending_.erase(pending_.begin() + static_cast<long>(kept), pending_.end());
  Compact();
}

void World::DestroyNow(const std::shared_ptr<Object>& obj) {
  if (!obj || obj->destroyed()) return;
  if (auto go = std::dynamic_pointer_cast<GameObject>(obj)) {
    DestroyGameObject(go);
  } else if (auto c = std::dynamic_pointer_cast<Component>(obj)) {
    DestroyComponent(c);
  } else {
    obj->MarkDestroyed();
  }
}

void World::DestroyGameObject(const std::shared_ptr<GameObject>& go) {
  if (go->destroying_) return;
  std::vector<std::shared_ptr<GameObject>> nodes;
  Collect(go, nodes);
  for (const auto& n : nodes) n->destroying_ = true;
  // OnDisable over the whole subtree, then OnDestroy over the whole subtree.
  for (const auto& n : nodes) {
    auto comps = n->components_;
    for (const auto& c : comps) {
      if (auto* b = AsMonoBehaviour(c.get()); b && !b->destroyed()) Sync(*b);
    }
  }
  for (const auto& n : nodes) {
    auto comps = n->components_;
    for (const auto& c : comps) {
      auto* b = AsMonoBehaviour(c.get());
      if (!b || b->destroyed() || !b->awoken_ || b->destroying_) continue;
      b->destroying_ = true;
      Guard(*b, "OnDestroy", [b] { b->OnDestroy(); });
    }
  }
  // Detach from the graph. The parent drops it from its children once it is marked destroyed
  // below: at once, or in a pass of destroys after the pass (one sweep of the parent's list for
  // all its children that went), or when the list is looked at before that.
  auto parent = go->transform_->parent_.lock();
  bool firstGone = false;
  if (parent) {
    firstGone = !parent->transform_->destroyedChildren_;
    parent->transform_->destroyedChildren_ = true;
  } else {
    RemoveRoot(go.get());
    RemoveTemplateRoot(go.get());
  }
  // Hooks may have added children or components: collect again, then mark and release.
  nodes.clear();
  Collect(go, nodes);
  for (const auto& n : nodes) {
    for (const auto& c : n->components_) {
      if (auto* b = AsMonoBehaviour(c.get())) {
        StopBehaviour(*b);
        Invokes::Cancel(b);
        b->onEnabled_ = false;
        Unlist(*b, MonoBehaviour::kUpdatePass | MonoBehaviour::kLateUpdatePass);
      }
      c->MarkDestroyed();
      c->ownerRaw_ = nullptr;
    }
    n->MarkDestroyed();
  }
  for (const auto& n : nodes) {
    n->components_.clear();
    n->transform_->children_.clear();
  }
  needsCompact_ = true;
  if (parent) {
    if (destroyPass_ > 0) {
      if (firstGone) sweptParents_.push_back(parent);
    } else {
      parent->transform_->kids();
    }
  }
}

void World::DestroyComponent(const std::shared_ptr<Component>& c) {
  GameObject* go = c->ownerRaw_;
  if (dynamic_cast<Transform*>(c.get())) {
    Debug::LogError("Cannot destroy the Transform of '" + (go ? go->name() : std::string()) +
                    "': destroy the GameObject instead.");
    return;
  }
  if (auto* b = AsMonoBehaviour(c.get())) {
    if (b->destroying_) return;
    b->destroying_ = true;
    Unlist(*b, MonoBehaviour::kUpdatePass | MonoBehaviour::kLateUpdatePass);
    if (b->onEnabled_) {
      b->onEnabled_ = false;
      Guard(*b, "OnDisable", [b] { b->OnDisable(); });
    }
    if (b->awoken_) Guard(*b, "OnDestroy", [b] { b->OnDestroy(); });
    StopBehaviour(*b);
    Invokes::Cancel(b);
  }
  if (go) std::erase_if(go->components_, [&](const auto& x) { return x.get() == c.get(); });
  c->MarkDestroyed();
  c->ownerRaw_ = nullptr;
  needsCompact_ = true;
}

void World::Discard(const std::shared_ptr<GameObject>& go) {
  std::vector<std::shared_ptr<GameObject>> nodes;
  Collect(go, nodes);
  RemoveTemplateRoot(go.get());
  for (const auto& n : nodes) {
    for (const auto& c : n->components_) {
      c->MarkDestroyed();
      c->ownerRaw_ = nullptr;
    }
    n->MarkDestroyed();
  }
  for (const auto& n : nodes) {
    n->components_.clear();
    n->transform_->children_.clear();
  }
  needsCompact_ = true;
}

void World::DestroyRoots(bool includeKept) {
  std::vector<std::shared_ptr<GameObject>> doomed;
  for (const auto& r : roots()) {
    if (includeKept || !r->keep_) doomed.push_back(r);
  }
  for (const auto& r : doomed) DestroyNow(r);
}

void World::Compact() {
  if (compactHint) {
    needsCompact_ = true;
    compactHint = false;
  }
  if (iterating_ > 0 || !needsCompact_) return;
  // The plain-pointer lists first: their behaviours are freed with behaviours_' references.
  auto dead = [](const MonoBehaviour* b) { return b->destroyed(); };
  std::erase_if(unstarted_, dead);
  for (int pass = 0; pass < 2; ++pass) {
    PassList& list = passes_[pass];
    for (auto& e : list.items) {
      if (e.behaviour && e.behaviour->destroyed()) {
        e.behaviour = nullptr;
        ++list.holes;
      }
    }
    if (list.holes > 0) CloseHoles(list, pass);
    std::erase_if(list.pending, dead);
  }
  std::erase_if(behaviours_, [](const auto& b) { return b->destroyed(); });
  size_t w = 0;
  for (size_t i = 0; i < templates_.size(); ++i) {
    auto t = templates_[i].lock();
    if (!t) continue;
    t->templateSlot_ = w;
    if (w != i) templates_[w] = std::move(templates_[i]);
    ++w;
  }
  templates_.resize(w);
  needsCompact_ = false;
}

void World::ResetForTests() {
  pending_.clear();
  // Roots first (with their hooks), then any root created by those hooks, then templates.
  for (int guard = 0; guard < 8 && !roots().empty(); ++guard) DestroyRoots(true);
  roots_.clear();
  rootHoles_ = 0;
  std::vector<std::shared_ptr<GameObject>> templates;
  for (const auto& w : templates_) {
    if (auto t = w.lock()) templates.push_back(t);
  }
  for (const auto& t : templates) Discard(t);
  templates_.clear();
  for (const auto& b : behaviours_) {
    // Behaviours on objects that were never placed anywhere (detached trees dropped by callers).
    if (!b->destroyed()) {
      b->MarkDestroyed();
      b->ownerRaw_ = nullptr;
    }
  }
  unstarted_.clear();
  for (auto& list : passes_) list = PassList{};
  behaviours_.clear();
  pending_.clear();
  iterating_ = 0;
  needsCompact_ = false;
}

}  // namespace engine
