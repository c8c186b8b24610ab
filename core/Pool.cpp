/*
 * Keeps returned scene objects in one process-wide map of queues, so that a later request can
 * reuse one rather than instantiate again. Objects enter at the back under their tag and leave
 * from the front by the requested name, so reuse needs tag and name to be equal. When the name has
 * no waiting object, a template from the resource service is instantiated, and both paths end in
 * the same activation and placement.
 */
#include "core/Pool.h"

#include "core/Services.h"
#include "engine/assets/Assets.h"

engine::Handle<ObjectPool>& ObjectPool::instance_() {
  static engine::Handle<ObjectPool> h;
  return h;
}

std::map<std::string, std::list<std::shared_ptr<engine::GameObject>>>& ObjectPool::pool() {
  static std::map<std::string, std::list<std::shared_ptr<engine::GameObject>>> p;
  return p;
}

void ObjectPool::Awake() { instance_() = std::static_pointer_cast<ObjectPool>(shared_from_this()); }

void ObjectPool::SetGameObject(const std::shared_ptr<engine::GameObject>& current) {
  if (!current) errors::NullReference();
  current->SetActive(false);
  pool()[current->tag()].push_back(current);
}

std::shared_ptr<engine::GameObject> ObjectPool::GetGameObject(const std::string& objName,
                                                               const std::shared_ptr<engine::Transform>& parent) {
  std::shared_ptr<engine::GameObject> go;
  // find rather than operator[], so that asking for an unknown name leaves no empty queue in the
  // map.
  auto it = pool().find(objName);
  if (it != pool().end() && !it->second.empty()) {
    go = std::move(it->second.front());
    it->second.pop_front();
  }
  if (!go) {
    // Bundles hand out templates (engine::Template); a plain template object is accepted too.
    Value v = Services::Resources().GetResource(objName, objName);
    if (v.isNull()) errors::Argument("The Object you want to instantiate is null.");
    if (!v.is(Value::Kind::Object)) errors::InvalidCast();
    auto obj = v.asObject();
    if (!obj) errors::Argument("The Object you want to instantiate is null.");
    if (auto tpl = std::dynamic_pointer_cast<engine::Template>(obj))
      go = tpl->Instantiate();
    else if (auto prefab = std::dynamic_pointer_cast<engine::GameObject>(obj))
      go = engine::GameObject::Instantiate(prefab);
    else
      errors::InvalidCast();
    if (!go) errors::InvalidOperation("ObjectPool: the template \"" + objName + "\" could not be instantiated");
  }
  go->SetActive(true);
  go->transform()->setParent(parent);
  // A reused object may still carry the scale of its last use, so it is set after the new parent
  // is in place.
  go->transform()->setLocalScale(engine::Vector3(1, 1, 1));
  return go;
}

size_t ObjectPool::Count(const std::string& tag) {
  auto it = pool().find(tag);
  return it == pool().end() ? 0 : it->second.size();
}

void ObjectPool::ResetForTests() {
  pool().clear();
  instance_().reset();
}
