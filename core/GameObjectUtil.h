#pragma once
// Finding descendants by name or path, a thorough destroy, copying transforms, a child by
// sibling index and empty UI elements with one component. Main thread only; a missing
// argument where no rule is given raises NullReferenceException.
#include <functional>
#include <memory>
#include <string>

#include "engine/canvas/RectTransform.h"
#include "engine/object/GameObject.h"

namespace engine {
class Image;
}  // namespace engine

namespace Framework::Util {

class GameObjectUtil {
 public:
  using GameObjectPtr = std::shared_ptr<engine::GameObject>;
  using TransformPtr = std::shared_ptr<engine::Transform>;

  // A name holding "/" is only looked up as a path below `parent`; otherwise `parent` itself
  // or the first descendant with exactly that name, depth first.
  static TransformPtr FindChild(const TransformPtr& parent, const std::string& objName);
  static GameObjectPtr FindChild(const GameObjectPtr& root, const std::string& objName);
  template <class T>
  static std::shared_ptr<T> FindChildComponent(const GameObjectPtr& root, const std::string& objName) {
    auto go = FindChild(root, objName);
    return go ? go->GetComponent<T>() : nullptr;
  }
  template <class T>
  static std::shared_ptr<T> FindChildComponentByPath(const GameObjectPtr& parent, const std::string& objPath) {
    if (!parent) errors::NullReference();
    auto tf = parent->transform()->Find(objPath);
    return tf ? tf->gameObject()->template GetComponent<T>() : nullptr;
  }

  // Clears the images, materials and main textures below `obj` (inactive ones included),
  // then deactivates, detaches and destroys it at once; with ClearRes the engine's unload
  // of unused assets starts. Nothing for a missing object.
  static void DestroyObject(const GameObjectPtr& obj, bool ClearRes);
  static void CopyTransform(const GameObjectPtr& fromGo, const GameObjectPtr& toGo);
  // The first direct child whose sibling index is `index`, or null.
  static GameObjectPtr GetChildAtIndex(const TransformPtr& parent, int32_t index);

  // A full-screen click blocker under `parent` (when given): an object "ModalBlocker" with a
  // black canvas image of alpha `alpha`, stretched over the parent's rectangle, whose click
  // calls `onClick` (when set). A "ModalBlocker" image already below `parent` (the parent
  // itself included) is returned unchanged, keeping its own callback and colour.
  static std::shared_ptr<engine::Image> AddModalBlocker(const TransformPtr& parent, std::function<void()> onClick,
                                                        float alpha);

  // An empty UI element under `parent` with component T, named after T.
  template <class T>
  static std::shared_ptr<T> AddUi(const TransformPtr& parent, float x, float y, float width, float height) {
    auto go = NewUiObject(parent);
    auto rect = go->template GetComponent<engine::RectTransform>();
    go->transform()->setLocalScale(engine::Vector3::one());
    rect->setAnchorMin({0.5f, 0.5f});
    rect->setAnchorMax({0.5f, 0.5f});
    go->transform()->setLocalPosition({x, y, 0});
    rect->setSizeDelta({width, height});
    auto c = go->template GetComponent<T>();
    if (!c) c = go->template AddComponent<T>();
    std::string name = c->typeName();
    go->setName(name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1));
    return c;
  }

 private:
  static GameObjectPtr NewUiObject(const TransformPtr& parent);
};

}  // namespace Framework::Util
