/*
 * Forwards engine callbacks to a plain object. The adapter shares ownership of its target, while
 * the target reaches its scene object through a handle that it locks on each use.
 */
#include "core/MonoAdapter.h"

#include "engine/value/ScriptError.h"

std::shared_ptr<engine::Transform> MonoEmbody::transform() const {
  auto go = _obj.lock();
  return go ? go->transform() : nullptr;
}

// The target is copied for each call so that a hook that clears it stays safe.
void MonoAdapter::Start() {
  if (auto t = _target) t->Start();
}
void MonoAdapter::Update() {
  if (auto t = _target) t->Update();
}
void MonoAdapter::LateUpdate() {
  if (auto t = _target) t->LateUpdate();
}
void MonoAdapter::OnDestroy() {
  if (auto t = _target) t->OnDestroy();
}

std::shared_ptr<MonoAdapter> MonoAdapter::CreateMonoAdapter(const std::shared_ptr<MonoEmbody>& me,
                                                            const std::string& name, bool donotDestroy) {
  // Checked before anything is created, so a null argument leaves no stray scene object behind.
  if (!me) errors::NullReference();
  auto go = engine::GameObject::Create(name);
  auto adapter = go->AddComponent<MonoAdapter>();
  adapter->setTarget(me);
  // Links the other direction, so transform() works for the target from here on.
  me->setGameObject(go);
  if (donotDestroy) engine::Object::DontDestroyOnLoad(go);
  return adapter;
}
