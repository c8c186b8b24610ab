/*
 * Holds placement requests until the bus reports that their template has loaded, then builds the
 * instances. Add fills a pooled entity and appends it to the load list without checking whether
 * the template is already loaded. RecvMsg passes the loaded id to LoadComplete, which takes the
 * matching entities off the list and gives each to SetPrefab. A placed entity is on no list here,
 * so Clear does not reach it; its holder gives it back through Remove.
 */
#include "resources/PrefabManager.h"

#include <algorithm>

#include "core/MsgCMD.h"
#include "resources/PoolManager.h"
#include "resources/ResourceManager.h"

// Add overwrites the other fields on reuse but not gameObject, so the reset here keeps a pooled
// entity from pointing at an earlier instance.
void PrefabEntity::Clear() {
  if (auto go = gameObject.lock()) engine::Object::DestroyImmediate(go);
  gameObject.reset();
  parent.reset();
}

namespace {
std::shared_ptr<PrefabManager>& Slot() {
  static std::shared_ptr<PrefabManager> p;
  return p;
}
}  // namespace

PrefabManager& PrefabManager::Instance() {
  auto& p = Slot();
  if (!p) {
    p = std::make_shared<PrefabManager>();
    Message::Instance().Add(MsgCMD::LoadComplete, p);
  }
  return *p;
}

void PrefabManager::ResetForTests() {
  if (auto& p = Slot()) {
    // The bus entry goes first, while the pointer that identifies the listener is still valid.
    Message::Instance().Remove(MsgCMD::LoadComplete, p.get());
    p.reset();
  }
}

PrefabManager::EntityPtr PrefabManager::Add(const std::string& package, const std::string& prefab,
                                            const ParentPtr& parent, PrefabEntity::Action action) {
  return Add(package, prefab, parent, engine::Vector3(0, 0, 0), engine::Vector3(1, 1, 1),
             engine::Quaternion::identity(), std::move(action));
}

PrefabManager::EntityPtr PrefabManager::Add(const std::string& package, const std::string& prefab,
                                            const ParentPtr& parent, const engine::Vector3& position,
                                            const engine::Vector3& scale, const engine::Quaternion& rotation,
                                            PrefabEntity::Action action) {
  auto e = pool.Get();
  e->package = package;
  e->prefab = prefab;
  e->parent = parent;
  e->position = position;
  e->scale = scale;
  e->rotation = rotation;
  e->action = std::move(action);
  loadList.push_back(e);
  return e;
}

void PrefabManager::Remove(const EntityPtr& entity) {
  if (!entity) return;
  auto it = std::find(loadList.begin(), loadList.end(), entity);
  // An entity that was already placed is not found here and still goes to the pool below.
  if (it != loadList.end()) loadList.erase(it);
  pool.Add(entity);
}

void PrefabManager::Clear() {
  // The list is emptied before the pool clears the entities, so code that runs while instances are
  // destroyed sees no half-processed list.
  auto list = std::move(loadList);
  loadList.clear();
  for (auto& e : list) pool.Add(e);
}

void PrefabManager::RecvMsg(int32_t cmd, const Args& data) {
  if (cmd != MsgCMD::LoadComplete) return;
  const Value& first = data.at(0);  // checked: a null or empty array raises
  if (!first.is(Value::Kind::String)) return;  // data[0] as text: null matches no template
  LoadComplete(first.asString());
}

void PrefabManager::LoadComplete(const std::string& id) {
  std::vector<EntityPtr> ready;
  // The partition keeps both halves in order: with waiting A1, B, A2 and id A, the list keeps B
  // and ready gets A1, A2. Matches leave the list before SetPrefab runs, so an action may call Add
  // without disturbing this loop.
  auto keep = std::stable_partition(loadList.begin(), loadList.end(), [&](const EntityPtr& e) { return e->prefab != id; });
  ready.assign(keep, loadList.end());
  loadList.erase(keep, loadList.end());
  for (const auto& e : ready) SetPrefab(e);
}

void PrefabManager::SetPrefab(const EntityPtr& entity) {
  if (!entity) errors::NullReference();
  auto parent = entity->parent.lock();
  // The action is not run in this case either, and the entity does not return to the load list.
  if (!parent) return;
  // GetResourceGO: a new instance of the object prefab in entry package.
  Value v = ResourceManager::Instance().GetResource(entity->package, entity->prefab);
  std::shared_ptr<engine::GameObject> go;
  if (!v.isNull()) {
    if (!v.is(Value::Kind::Object)) errors::InvalidCast();
    go = InstantiateTemplateObject(v.asObject());
  }
  // A null resource still reaches this point: gameObject becomes null and the action runs, so
  // actions must check for an instance.
  entity->gameObject = go;
  if (go) {
    auto t = go->transform();
    // Passing false keeps the local values instead of preserving the world pose; the entity's
    // transform is then set relative to the parent.
    t->SetParent(parent->transform(), false);
    t->setLocalPosition(entity->position);
    t->setLocalScale(entity->scale);
    t->setLocalRotation(entity->rotation);
  }
  // The action is moved out and the field emptied before the call, so a nested SetPrefab cannot
  // run it twice and the action may store a new one.
  if (auto action = std::move(entity->action)) {
    entity->action = nullptr;
    action(entity);
  }
}
