#pragma once
// GameObject: a named node of the scene graph with a Transform, components, a layer, a tag and
// an active flag. Objects are created through factories and owned by the graph: the scene owns
// its root objects and each Transform owns its children. Code outside the graph keeps a
// Handle<GameObject> (weak); a destroyed object tests false and any call on it raises
// MissingReferenceException.
//
// A template (a prefab read from a file, or CreateTemplate) is a tree that is not part of the
// scene: no lifecycle hook runs on it and global finds do not see it. Instantiate clones a
// template or a scene object into the scene.
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Object.h"
#include "engine/object/Transform.h"

namespace engine {

// Layer names. Defaults: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI",
// 8 "Timeline", 9 "Army", 10 "Touch", 11 "Shadow", 31 "WarFog"; every entry can be changed.
class LayerMask {
 public:
  static constexpr int kLayerCount = 32;
  // -1 for an unknown name.
  static int NameToLayer(const std::string& name);
  // "" for an unnamed layer or one outside 0..31.
  static std::string LayerToName(int layer);
  // Bit mask of the named layers; unknown names are skipped.
  static int32_t GetMask(const std::vector<std::string>& names);
  // Names (or, with an empty name, clears) a layer; ArgumentOutOfRangeException outside 0..31.
  static void SetLayerName(int layer, const std::string& name);
  static void ResetForTests();
};

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

class GameObject : public Object {
 public:
  // Creates an active GameObject with a Transform as a new root of the scene.
  static std::shared_ptr<GameObject> Create(const std::string& name = "New Game Object");
  // Creates a root of a template tree (outside the scene).
  static std::shared_ptr<GameObject> CreateTemplate(const std::string& name = "New Game Object");

  ~GameObject() override;
  std::string typeName() const override { return "GameObject"; }

  std::shared_ptr<Transform> transform() const;
  // Activation. Deactivating runs OnDisable on every enabled behaviour of the subtree that was
  // active and ends their routines; activating runs Awake (first time) and OnEnable.
  void SetActive(bool value);
  bool activeSelf() const;
  bool activeInHierarchy() const;
  // Part of the live scene (false for template trees).
  bool isInScene() const;

  int layer() const;
  void setLayer(int layer);  // ArgumentException outside 0..31
  const std::string& tag() const;
  void setTag(const std::string& tag);
  bool CompareTag(const std::string& tag) const;

  // Components. AddComponent on an active object runs Awake and OnEnable before returning.
  template <class T>
  std::shared_ptr<T> AddComponent();
  // By registered type name; ArgumentException for an unknown name or a non-component type.
  std::shared_ptr<Component> AddComponent(const std::string& typeName);
  // Attaches a component made elsewhere (a factory, an adaptor); it must not be attached yet.
  void AddComponentInstance(const std::shared_ptr<Component>& c);

  template <class T>
  std::shared_ptr<T> GetComponent() const;
  // The first component whose registered type is `typeName` or derives from it; null when none.
  std::shared_ptr<Component> GetComponent(const std::string& typeName) const;
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponents() const;
  std::vector<std::shared_ptr<Component>> GetComponents(const std::string& typeName) const;
  // Every component, Transform first.
  const std::vector<std::shared_ptr<Component>>& components() const;

  // Depth-first over this object and its descendants; inactive objects are skipped unless asked.
  template <class T>
  std::shared_ptr<T> GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponentsInChildren(bool includeInactive = false) const;
  std::shared_ptr<Component> GetComponentInChildren(const std::string& typeName, bool includeInactive = false) const;
  std::vector<std::shared_ptr<Component>> GetComponentsInChildren(const std::string& typeName,
                                                                  bool includeInactive = false) const;
  // This object, then its ancestors.
  template <class T>
  std::shared_ptr<T> GetComponentInParent(bool includeInactive = false) const;
  std::shared_ptr<Component> GetComponentInParent(const std::string& typeName, bool includeInactive = false) const;

  // Calls a method registered by name on every MonoBehaviour of this object (active or not).
  // RequireReceiver logs an error when no behaviour has it.
  void SendMessage(const std::string& methodName, const Value& arg = {},
                   SendMessageOptions options = SendMessageOptions::RequireReceiver);

  // Global finds over the scene (active objects only).
  // A name without "/" matches any object; "a/b" is a path from a root ("/a/b" likewise).
  static std::shared_ptr<GameObject> Find(const std::string& nameOrPath);
  static std::shared_ptr<GameObject> FindWithTag(const std::string& tag);
  static std::shared_ptr<GameObject> FindGameObjectWithTag(const std::string& tag) { return FindWithTag(tag); }
  static std::vector<std::shared_ptr<GameObject>> FindGameObjectsWithTag(const std::string& tag);
  // Every root object of the scene, in order.
  static std::vector<std::shared_ptr<GameObject>> SceneRoots();

  // Deep clone of the object tree with its components and their registered fields (object
  // references into the cloned tree, also those inside arrays and lists of records, are mapped
  // to the clone). The clone's name gets "(Clone)".
  // With a parent, the clone keeps its local values under it (or its world values when
  // `worldPositionStays`). Every component type of the tree must be registered in the
  // TypeRegistry; otherwise an error is logged and null returned (nothing is built).
  static std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<GameObject>& original,
                                                 const std::shared_ptr<Transform>& parent = nullptr,
                                                 bool worldPositionStays = false);
  static std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<GameObject>& original, const Vector3& position,
                                                 const Quaternion& rotation,
                                                 const std::shared_ptr<Transform>& parent = nullptr);
  // Clones the component's GameObject; returns the clone's matching component.
  template <class T>
  static std::shared_ptr<T> Instantiate(const std::shared_ptr<T>& component,
                                        const std::shared_ptr<Transform>& parent = nullptr);

  // Kept across single scene loads (set on roots by DontDestroyOnLoad).
  bool dontDestroyOnLoad() const { return keep_; }

  std::shared_ptr<GameObject> selfShared() const;

 private:
  friend class World;
  friend class Transform;
  friend class Component;
  friend class Behaviour;
  friend class Object;
  struct Private {};

 public:
  explicit GameObject(Private, const std::string& name);

 private:
  static std::shared_ptr<GameObject> Make(const std::string& name, bool inScene);

  std::vector<std::shared_ptr<Component>> components_;  // [0] is the Transform
  std::shared_ptr<Transform> transform_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;  // cached: activeSelf of this object and every ancestor
  bool inScene_ = true;            // cached: the root is a scene root
  bool keep_ = false;              // root kept across scene loads
  bool destroying_ = false;
  // Positions in World's root and template lists (kNoSlot when not there), for removal in
  // constant time.
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  size_t rootSlot_ = kNoSlot;
  size_t templateSlot_ = kNoSlot;
};

// ---- templates ----------------------------------------------------------------------------

template <class T>
std::shared_ptr<T> GameObject::AddComponent() {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent<T>: T must be a Component");
  static_assert(!std::is_same_v<T, Transform>, "a GameObject has exactly one Transform");
  CheckAlive();
  auto c = std::make_shared<T>();
  AddComponentInstance(c);
  return c;
}

template <class T>
std::shared_ptr<T> GameObject::GetComponent() const {
  CheckAlive();
  for (const auto& c : components_) {
    if (auto t = std::dynamic_pointer_cast<T>(c); t && !c->destroyed()) return t;
  }
  return nullptr;
}

template <class T>
std::vector<std::shared_ptr<T>> GameObject::GetComponents() const {
  CheckAlive();
  std::vector<std::shared_ptr<T>> out;
  for (const auto& c : components_) {
    if (auto t = std::dynamic_pointer_cast<T>(c); t && !c->destroyed()) out.push_back(std::move(t));
  }
  return out;
}

template <class T>
std::shared_ptr<T> GameObject::GetComponentInChildren(bool includeInactive) const {
  CheckAlive();
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (auto t = GetComponent<T>()) return t;
  for (const auto& child : transform_->childObjects()) {
    if (auto t = child->GetComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<std::shared_ptr<T>> GameObject::GetComponentsInChildren(bool includeInactive) const {
  CheckAlive();
  std::vector<std::shared_ptr<T>> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (auto& t : GetComponents<T>()) out.push_back(std::move(t));
  for (const auto& child : transform_->childObjects()) {
    for (auto& t : child->GetComponentsInChildren<T>(includeInactive)) out.push_back(std::move(t));
  }
  return out;
}

template <class T>
std::shared_ptr<T> GameObject::GetComponentInParent(bool includeInactive) const {
  CheckAlive();
  for (auto go = selfShared(); go; go = go->transform_->parentObject()) {
    if (!includeInactive && !go->activeInHierarchy_) continue;
    if (auto t = go->GetComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
std::shared_ptr<T> GameObject::Instantiate(const std::shared_ptr<T>& component, const std::shared_ptr<Transform>& parent) {
  static_assert(std::is_base_of_v<Component, T>, "Instantiate<T>: T must be a Component");
  if (!component) errors::ArgumentNull("original");
  component->CheckAlive();
  auto source = component->gameObject();
  // Locate the component inside the source tree (object path from the source root + index).
  auto clone = Instantiate(source, parent, false);
  if (!clone) return nullptr;
  const auto& src = source->components();
  const auto& dst = clone->components();
  for (size_t i = 0; i < src.size() && i < dst.size(); ++i) {
    if (src[i] == component) return std::dynamic_pointer_cast<T>(dst[i]);
  }
  return nullptr;
}

// Component conveniences.
template <class T>
std::shared_ptr<T> Component::GetComponent() const {
  return gameObject()->GetComponent<T>();
}
template <class T>
std::vector<std::shared_ptr<T>> Component::GetComponents() const {
  return gameObject()->GetComponents<T>();
}
template <class T>
std::shared_ptr<T> Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject()->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::shared_ptr<T> Component::GetComponentInParent(bool includeInactive) const {
  return gameObject()->GetComponentInParent<T>(includeInactive);
}

// Object::FindObjectOfType: depth-first over the scene roots in order.
template <class T>
std::shared_ptr<T> Object::FindObjectOfType(bool includeInactive) {
  for (const auto& root : GameObject::SceneRoots()) {
    if (auto t = root->GetComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}
template <class T>
std::vector<std::shared_ptr<T>> Object::FindObjectsOfType(bool includeInactive) {
  std::vector<std::shared_ptr<T>> out;
  for (const auto& root : GameObject::SceneRoots()) {
    for (auto& t : root->GetComponentsInChildren<T>(includeInactive)) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace engine
