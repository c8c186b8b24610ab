#pragma once
// Scene-graph helpers with the checks and conventions the client relies on: clearing,
// activating, counting and searching children; creating objects from templates with layer
// inheritance and logged failures; components; delayed calls by frames or seconds on a
// host; resource release; input position; camera look-up; texture-to-sprite; resizing a UI
// rectangle about its pivot. Main thread only.
//
// Every error text goes to the engine's error log whatever the log switch says. A missing
// object where no rule is given raises NullReferenceException; a negative child index raises
// ArgumentOutOfRangeException. Actions of delayed calls run through EventHelper: an action
// that throws is logged and the routine ends normally.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/SystemUtils.h"
#include "engine/value/Value.h"
#include "engine/math/Math.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Coroutine.h"

namespace engine {
class Camera;
class RectTransform;
class Sprite;
class Texture2D;
}  // namespace engine

class UnityUtil {
 public:
  using GameObjectPtr = std::shared_ptr<engine::GameObject>;
  using TransformPtr = std::shared_ptr<engine::Transform>;
  using Host = std::shared_ptr<engine::MonoBehaviour>;
  using ArgsAction = std::function<void(Args)>;
  using Action = std::function<void()>;

  // The synchronous template load of ResourcesManager.LoadGameObject(path, none); the load
  // queue registers it. Null (the default) loads nothing.
  using TemplateLoader = std::function<GameObjectPtr(const std::string& path)>;
  static void SetTemplateLoader(TemplateLoader loader);

  // ---- children -----------------------------------------------------------------------
  static void ClearChildren(const TransformPtr& tran, const GameObjectPtr& excludeChild = nullptr);
  static void ClearChildrenImmediate(const TransformPtr& trans);
  static void DestoryAllChild(const TransformPtr& parent);
  static void ActiveChildren(const TransformPtr& tran, bool active, int32_t start = 0,
                             const std::optional<std::vector<GameObjectPtr>>& excludeChildren = std::nullopt);
  static int32_t GetChildCount(const TransformPtr& tran, bool includeInactive);
  // Regular-expression search anywhere in the names; all children of a node before any
  // grandchild, subtrees one after another. ArgumentException for a bad pattern.
  static TransformPtr FindChild(const TransformPtr& root, const std::string& pattern, bool recursive);
  // The same order with plain, case-sensitive substring matching.
  static TransformPtr FindChildIndexOfName(const TransformPtr& root, const std::string& pattern, bool recursive);
  static void UpdateLayer(const GameObjectPtr& target, int32_t layer, bool recursion);

  // ---- creating objects and components ------------------------------------------------------
  static GameObjectPtr CreateObject(const std::string& path, const TransformPtr& parent, bool updateLayer);
  static GameObjectPtr CreateObject(const std::shared_ptr<engine::Object>& original, const TransformPtr& parent,
                                    const engine::Vector3& pos, const engine::Vector3& scale,
                                    const engine::Vector3& eulerAngles, bool updateLayer);
  static GameObjectPtr CreateObject(const std::shared_ptr<engine::Object>& original, const TransformPtr& parent,
                                    bool updateLayer);
  static GameObjectPtr CreateObjectWithoutUniform(const std::shared_ptr<engine::Object>& original,
                                                  const TransformPtr& parent, bool updateLayer);
  template <class T>
  static std::shared_ptr<T> CreateObject(const std::string& path, const TransformPtr& parent, bool updateLayer) {
    return Require<T>(CreateObject(path, parent, updateLayer), "path", path);
  }
  template <class T>
  static std::shared_ptr<T> CreateObject(const std::shared_ptr<engine::Object>& original, const TransformPtr& parent,
                                         bool updateLayer) {
    return Require<T>(CreateObject(original, parent, updateLayer), "name", original ? original->name() : "null");
  }
  template <class T>
  static std::shared_ptr<T> CreateItemByIndex(const TransformPtr& parent, int32_t index,
                                              const std::shared_ptr<engine::Object>& original) {
    if (!parent) errors::NullReference();
    if (index < 0) errors::ArgumentOutOfRange("index");
    GameObjectPtr go = index < parent->childCount() ? parent->GetChild(index)->gameObject()
                                                    : CreateObject(original, parent, true);
    if (!go) return nullptr;
    go->SetActive(true);
    return go->GetComponent<T>();
  }
  template <class T>
  static std::shared_ptr<T> TouchComponent(const GameObjectPtr& obj) {
    if (!obj) errors::NullReference();
    if (auto c = obj->GetComponent<T>()) return c;
    return obj->AddComponent<T>();
  }
  template <class T>
  static void RemoveComponent(const GameObjectPtr& obj) {
    if (!obj) errors::NullReference();
    if (auto c = obj->GetComponent<T>()) engine::Object::Destroy(c);
  }

  // ---- delayed calls ------------------------------------------------------------------------
  // On a host active in the hierarchy: a count <= 0 runs the action inside the call, n >= 1
  // in the n-th following frame. On an inactive host nothing happens.
  static void DelayFrameCall(int32_t count, const Host& host, ArgsAction action, Args args);
  // End-of-frame form: n >= 1 runs at the end of the n-th frame, this frame being the first.
  static void DelayFrameCall(int32_t count, const Host& host, Action action);
  // The routines of the two forms above, not started.
  static engine::Routine DelayFrameCall(int32_t count, ArgsAction action, Args args);
  static engine::Routine DelayFrameCall(int32_t count, Action action);
  // Waits `seconds` of game time, then runs the action; the handle of the routine. A missing
  // host or one whose object is switched off: one information line, the action at once, and
  // an empty handle.
  static engine::Coroutine DelayTimeCall(float seconds, const Host& host, Action action);
  static engine::Routine DelayTimeCall(float seconds, Action action);
  // DelayTimeCall / the end-of-frame DelayFrameCall hosted by the root object.
  static engine::Coroutine SetTimeOut(float seconds, Action action);
  static void SetFrameOut(int32_t seconds, Action action);
  // Stops a routine started on the root object; nothing for an empty handle.
  static void StopCoroution(const engine::Coroutine& cc);
  static engine::Routine StartReleaseResource(bool unload, bool gc);
  static void ReleaseResource(bool unload, bool gc);

  // ---- other helpers -------------------------------------------------------------------------
  static engine::Matrix4x4 GetTransformMatrix(const TransformPtr& transform);
  static engine::Vector3 GetInputPos();
  static std::shared_ptr<engine::Camera> GetCamera(const std::string& name, const std::string& tag);
  static void ScaleSkillTipParticle(const GameObjectPtr& gameObj, const engine::Vector3& lScale);
  static void ScaleParticleSystem(const GameObjectPtr&, float) {}
  static std::shared_ptr<engine::Sprite> Texture2DToSprite(const std::shared_ptr<engine::Texture2D>& t2D);
  static std::string GetPlatform();
  static void SetRectTransformSize(const std::shared_ptr<engine::RectTransform>& t, const engine::Vector2& newSize);

  // Starts the engine's unload of unused assets (not awaited).
  static void UnloadUnusedAssets();

  static void ResetForTests();

 private:
  static void MissingComponent(const GameObjectPtr& go, const std::string& typeName, const char* what,
                               const std::string& name);
  template <class T>
  static std::shared_ptr<T> Require(const GameObjectPtr& go, const char* what, const std::string& name) {
    if (!go) return nullptr;
    if (auto c = go->GetComponent<T>()) return c;
    MissingComponent(go, std::make_shared<T>()->typeName(), what, name);
    return nullptr;
  }
};
