/*
 * Finds, clears, switches and clones objects of the scene graph and runs actions after a delay.
 * Creation ends in the six-argument CreateObject, which logs a failure and returns null; only a
 * path without a parent is cloned directly. Delayed calls are coroutines started on a host, and
 * their actions run through EventHelper. The template loader is the only state kept here and has
 * to be set before creation by path can succeed.
 */
#include "core/UnityUtil.h"

#include <algorithm>
#include <regex>

#include "core/Services.h"
#include "engine/assets/Resources.h"
#include "engine/canvas/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"

namespace {

UnityUtil::TemplateLoader& Loader() {
  static UnityUtil::TemplateLoader loader;
  return loader;
}

UnityUtil::Host RootHost() {
  auto host = Services::Root().RoutineHost();
  if (!host) errors::NullReference("There is no root object to host the call.");
  return host;
}

void Run(const UnityUtil::Action& action) { EventHelper::Instance().Do(action); }
void Run(const UnityUtil::ArgsAction& action, const Args& args) { EventHelper::Instance().Do(action, args); }

// The action and arguments are taken by value because the coroutine outlives the call that made
// it. A count of 2 waits twice and runs on the third pass; 0 runs without waiting.
engine::Routine FrameArgsRoutine(int32_t count, UnityUtil::ArgsAction action, Args args) {
  while (true) {
    const int32_t c = count;
    // INT32_MIN is left as it is, since subtracting 1 would overflow; c <= 0 ends the loop in that
    // case anyway.
    count = c == INT32_MIN ? c : c - 1;
    if (c <= 0) {
      Run(action, args);
      co_return;
    }
    co_await engine::WaitForFrame{};
  }
}

// Counts down like FrameArgsRoutine but resumes at the end of a frame, so a count of 1 can still
// finish within the frame that started it.
engine::Routine EndOfFrameRoutine(int32_t count, UnityUtil::Action action) {
  while (true) {
    const int32_t c = count;
    count = c == INT32_MIN ? c : c - 1;
    if (c <= 0) {
      Run(action);
      co_return;
    }
    co_await engine::WaitForEndOfFrame{};
  }
}

engine::Routine TimeRoutine(float seconds, UnityUtil::Action action) {
  co_await engine::WaitForSeconds{seconds};
  Run(action);
}

// Tests all direct children before descending, so a match next to a branch wins over one inside
// it. Below that it goes branch by branch: with A/B/X and C/X the first is returned although it
// lies deeper. The root's own name is not tested.
template <class Match>
UnityUtil::TransformPtr Search(const UnityUtil::TransformPtr& root, bool recursive, const Match& match) {
  const int n = root->childCount();
  for (int i = 0; i < n; ++i) {
    auto child = root->GetChild(i);
    if (match(child->gameObject()->name())) return child;
  }
  if (!recursive) return nullptr;
  for (int i = 0; i < n; ++i) {
    if (auto found = Search(root->GetChild(i), true, match)) return found;
  }
  return nullptr;
}

void SetLayerDeep(const std::shared_ptr<engine::GameObject>& go, int32_t layer) {
  go->setLayer(layer);
  for (const auto& child : go->transform()->childObjects()) SetLayerDeep(child, layer);
}

}  // namespace

void UnityUtil::SetTemplateLoader(TemplateLoader loader) { Loader() = std::move(loader); }

// ---- children --------------------------------------------------------------------------------

void UnityUtil::ClearChildren(const TransformPtr& tran, const GameObjectPtr& excludeChild) {
  if (!tran) errors::NullReference();
  // Counting down keeps the indices still to be visited valid if a child leaves the list.
  for (int i = tran->childCount() - 1; i >= 0; --i) {
    auto go = tran->GetChild(i)->gameObject();
    if (excludeChild && go == excludeChild) continue;
    go->SetActive(false);
    engine::Object::Destroy(go);
  }
}

// Ends only because DestroyImmediate takes the child off the list within the call; a deferred
// Destroy here would loop forever.
void UnityUtil::ClearChildrenImmediate(const TransformPtr& trans) {
  if (!trans) errors::NullReference();
  while (trans->childCount() > 0) engine::Object::DestroyImmediate(trans->GetChild(0)->gameObject());
}

void UnityUtil::DestoryAllChild(const TransformPtr& parent) {
  if (!parent || parent->destroyed()) return;
  // Going up by index relies on Destroy leaving the child attached; if it were removed at once,
  // every second child would be skipped.
  for (int i = 0; i < parent->childCount(); ++i) engine::Object::Destroy(parent->GetChild(i)->gameObject());
  // Empties the child list now, so code that follows can count or add children without meeting the
  // ones being destroyed.
  parent->DetachChildren();
}

void UnityUtil::ActiveChildren(const TransformPtr& tran, bool active, int32_t start,
                               const std::optional<std::vector<GameObjectPtr>>& excludeChildren) {
  if (!tran) errors::NullReference();
  if (start < 0) errors::ArgumentOutOfRange("start");
  for (int i = tran->childCount() - 1; i >= start; --i) {
    auto go = tran->GetChild(i)->gameObject();
    if (excludeChildren && std::find(excludeChildren->begin(), excludeChildren->end(), go) != excludeChildren->end())
      continue;
    go->SetActive(active);
  }
}

int32_t UnityUtil::GetChildCount(const TransformPtr& tran, bool includeInactive) {
  if (!tran) errors::NullReference();
  if (includeInactive) return tran->childCount();
  int32_t n = 0;
  // activeSelf is the child's own switch, so a child counts as active even under an inactive
  // parent.
  for (int i = 0; i < tran->childCount(); ++i) n += tran->GetChild(i)->gameObject()->activeSelf() ? 1 : 0;
  return n;
}

UnityUtil::TransformPtr UnityUtil::FindChild(const TransformPtr& root, const std::string& pattern, bool recursive) {
  if (!root) errors::NullReference();
  std::regex re;
  try {
    // Compiled once for the whole search and used by reference in the matcher. The default
    // ECMAScript grammar applies, so "^item" finds "item3" but not "myitem".
    re = std::regex(pattern);
  } catch (const std::regex_error& e) {
    errors::Argument("Invalid pattern '" + pattern + "': " + e.what());
  }
  return Search(root, recursive, [&re](const std::string& name) { return std::regex_search(name, re); });
}

UnityUtil::TransformPtr UnityUtil::FindChildIndexOfName(const TransformPtr& root, const std::string& pattern,
                                                        bool recursive) {
  if (!root) errors::NullReference();
  return Search(root, recursive, [&pattern](const std::string& name) { return name.find(pattern) != std::string::npos; });
}

void UnityUtil::UpdateLayer(const GameObjectPtr& target, int32_t layer, bool recursion) {
  if (!target) errors::NullReference();
  if (recursion) SetLayerDeep(target, layer);
  else target->setLayer(layer);
}

// ---- creating objects ---------------------------------------------------------------------------

UnityUtil::GameObjectPtr UnityUtil::CreateObject(const std::string& path, const TransformPtr& parent, bool updateLayer) {
  GameObjectPtr original = Loader() ? Loader()(path) : nullptr;
  if (!original) {
    engine::Debug::LogError("Load " + path + " failed.");
    return nullptr;
  }
  if (!parent) return engine::GameObject::Instantiate(original);
  // Passes the template's own scale on; the shorter overload for objects would reset it to one.
  return CreateObject(original, parent, engine::Vector3::zero(), original->transform()->localScale(), engine::Vector3::zero(),
                      updateLayer);
}

UnityUtil::GameObjectPtr UnityUtil::CreateObject(const std::shared_ptr<engine::Object>& original, const TransformPtr& parent,
                                                 const engine::Vector3& pos, const engine::Vector3& scale,
                                                 const engine::Vector3& eulerAngles, bool updateLayer) {
  if (!original || original->destroyed()) {
    engine::Debug::LogError("Try to Instantiate null Object.");
    return nullptr;
  }
  GameObjectPtr clone;
  if (auto go = std::dynamic_pointer_cast<engine::GameObject>(original)) {
    clone = engine::GameObject::Instantiate(go);
  } else if (auto comp = std::dynamic_pointer_cast<engine::Component>(original)) {
    // A component clones its whole object but hands back the component: not a scene object.
    auto copy = engine::GameObject::Instantiate(comp);
    if (copy) {
      // Removes the whole copied object, or the failed call would leave a stray one in the scene.
      engine::Object::Destroy(copy->gameObject());
      engine::Debug::LogError("Instantiate " + original->name() + " failed: the clone is a " + copy->typeName() +
                              ", not a GameObject.");
      return nullptr;
    }
  } else {
    engine::Debug::LogError("Instantiate " + original->name() + " failed: a " + original->typeName() +
                            " is not a GameObject.");
    return nullptr;
  }
  // Also reached when cloning a component returned nothing, as that branch then leaves clone null.
  if (!clone) {
    engine::Debug::LogError("Instantiate " + original->name() + " failed.");
    return nullptr;
  }
  if (updateLayer && parent) SetLayerDeep(clone, parent->gameObject()->layer());
  clone->transform()->SetParent(parent, false);
  clone->transform()->setLocalPosition(pos);
  clone->transform()->setLocalScale(scale);
  clone->transform()->setLocalEulerAngles(eulerAngles);
  return clone;
}

UnityUtil::GameObjectPtr UnityUtil::CreateObject(const std::shared_ptr<engine::Object>& original, const TransformPtr& parent,
                                                 bool updateLayer) {
  return CreateObject(original, parent, engine::Vector3::zero(), engine::Vector3::one(), engine::Vector3::zero(), updateLayer);
}

UnityUtil::GameObjectPtr UnityUtil::CreateObjectWithoutUniform(const std::shared_ptr<engine::Object>& original,
                                                               const TransformPtr& parent, bool updateLayer) {
  if (!parent) errors::NullReference();
  // The parent's values become the clone's local ones and so act on top of the parent's own: under
  // a parent of scale 2 the clone also gets local scale 2.
  return CreateObject(original, parent, parent->localPosition(), parent->localScale(), parent->eulerAngles(), updateLayer);
}

// Called by Require when a created object lacks the wanted component; destroying the object keeps
// the failed creation from leaving it in the scene.
void UnityUtil::MissingComponent(const GameObjectPtr& go, const std::string& typeName, const char* what,
                                 const std::string& name) {
  engine::Object::Destroy(go);
  engine::Debug::LogError("Missing Component '" + typeName + "', " + what + " = " + name);
}

// ---- delayed calls ----------------------------------------------------------------------------------

void UnityUtil::DelayFrameCall(int32_t count, const Host& host, ArgsAction action, Args args) {
  if (!host) errors::NullReference();
  // An inactive host drops the action without a log line, unlike DelayTimeCall, which runs it at
  // once.
  if (!host->gameObject()->activeInHierarchy()) return;
  // Needs no branch for count <= 0, because the routine then runs the action before its first
  // wait.
  host->StartCoroutine(FrameArgsRoutine(count, std::move(action), std::move(args)));
}

void UnityUtil::DelayFrameCall(int32_t count, const Host& host, Action action) {
  if (!host) errors::NullReference();
  if (!host->gameObject()->activeInHierarchy()) return;
  if (count <= 0) {
    Run(action);
    return;
  }
  host->StartCoroutine(EndOfFrameRoutine(count, std::move(action)));
}

engine::Routine UnityUtil::DelayFrameCall(int32_t count, ArgsAction action, Args args) {
  return FrameArgsRoutine(count, std::move(action), std::move(args));
}

engine::Routine UnityUtil::DelayFrameCall(int32_t count, Action action) { return EndOfFrameRoutine(count, std::move(action)); }

engine::Coroutine UnityUtil::DelayTimeCall(float seconds, const Host& host, Action action) {
  // Tests the host's own switch, not the hierarchy as the frame forms do. The order matters:
  // gameObject() is asked only once the host is known to exist and not to be destroyed.
  if (!host || host->destroyed() || !host->gameObject()->activeSelf()) {
    // A destroyed host has no object left to name.
    const bool named = host && !host->destroyed();
    engine::Debug::Log("DelayTimeCall host component is empty " + (named ? host->gameObject()->name() : std::string()));
    Run(action);
    return {};
  }
  return host->StartCoroutine(TimeRoutine(seconds, std::move(action)));
}

engine::Routine UnityUtil::DelayTimeCall(float seconds, Action action) { return TimeRoutine(seconds, std::move(action)); }

engine::Coroutine UnityUtil::SetTimeOut(float seconds, Action action) {
  // With no root object the null host makes DelayTimeCall run the action immediately.
  return DelayTimeCall(seconds, Services::Root().RoutineHost(), std::move(action));
}

// The first argument is a number of frames. RootHost() raises without a root object, even for a
// count of 0.
void UnityUtil::SetFrameOut(int32_t seconds, Action action) { DelayFrameCall(seconds, RootHost(), std::move(action)); }

void UnityUtil::StopCoroution(const engine::Coroutine& cc) {
  if (!cc.running()) return;
  RootHost()->StopCoroutine(cc);
}

// Each flag costs one frame: with both set, the unload starts after the first wait and the routine
// ends after the second. The unload itself is not awaited.
engine::Routine UnityUtil::StartReleaseResource(bool unload, bool gc) {
  if (unload) {
    co_await engine::WaitForFrame{};
    UnloadUnusedAssets();
  }
  if (gc) {
    co_await engine::WaitForFrame{};
    // A full collection has no counterpart: memory is freed as owners let go.
  }
}

void UnityUtil::ReleaseResource(bool unload, bool) {
  if (unload) UnloadUnusedAssets();
}

// ---- other helpers -----------------------------------------------------------------------------------

engine::Matrix4x4 UnityUtil::GetTransformMatrix(const TransformPtr& transform) {
  if (!transform) errors::NullReference();
  // Only the rotation enters, so the matrix turns vectors without moving or scaling them.
  return engine::Matrix4x4::TRS(engine::Vector3::zero(), transform->rotation(), engine::Vector3::one());
}

engine::Vector3 UnityUtil::GetInputPos() {
  if (engine::Input::touchCount() > 0) {
    const engine::Vector2 p = engine::Input::GetTouch(0).position;
    return {p.x, p.y, 0};
  }
  return engine::Input::mousePosition();
}

std::shared_ptr<engine::Camera> UnityUtil::GetCamera(const std::string& name, const std::string& tag) {
  for (const auto& cam : engine::Camera::allCameras()) {
    // An empty name or tag does not filter; with both empty the first listed camera is returned.
    if (!name.empty() && cam->gameObject()->name() != name) continue;
    if (!tag.empty() && cam->gameObject()->tag() != tag) continue;
    return cam;
  }
  return nullptr;
}

void UnityUtil::ScaleSkillTipParticle(const GameObjectPtr& gameObj, const engine::Vector3& lScale) {
  if (!gameObj) errors::NullReference();
  for (const auto& child : gameObj->transform()->childObjects()) child->transform()->setLocalScale(lScale);
}

std::string UnityUtil::GetPlatform() { return engine::RuntimePlatformName(engine::Application::platform()); }

void UnityUtil::SetRectTransformSize(const std::shared_ptr<engine::RectTransform>& t, const engine::Vector2& newSize) {
  if (!t) errors::NullReference();
  const engine::Rect r = t->rect();
  // The growth is shared out by the pivot, which keeps its place. From width 100 to 140 with
  // pivot.x 0.25, d.x is 40: the left offset falls by 10 and the right rises by 30. The size is
  // read before the setters, since they change the rectangle.
  const engine::Vector2 d = newSize - engine::Vector2(r.width, r.height);
  const engine::Vector2 pivot = t->pivot();
  t->setOffsetMin(t->offsetMin() - engine::Vector2(d.x * pivot.x, d.y * pivot.y));
  t->setOffsetMax(t->offsetMax() + engine::Vector2(d.x * (1 - pivot.x), d.y * (1 - pivot.y)));
}

void UnityUtil::ResetForTests() { Loader() = nullptr; }

void UnityUtil::UnloadUnusedAssets() { engine::Resources::UnloadUnusedAssets(); }
