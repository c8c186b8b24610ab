/*
 * Hands out battle effects and skeletal objects taken from PoolManager, and takes them back for
 * reuse. A get asks the pool manager by asset kind, falls back to an empty placeholder, then
 * applies sorting order and visibility through the effects service. Returned objects are filed
 * under their own name, so that name has to stay the one they were requested by. Pre-pooling runs
 * through the same getters and therefore also moves the two last-object handles.
 */
#include "resources/PoolInstantiater.h"

#include "core/GameUtils.h"
#include "core/Services.h"
#include "resources/PoolManager.h"

engine::Handle<engine::GameObject> PoolInstantiater::gameobjectp;
engine::Handle<engine::GameObject> PoolInstantiater::gameobjectSpine;

PoolInstantiater::GameObjectPtr PoolInstantiater::Get(bool spine, const std::string& name, bool isShow,
                                                      bool audoVisible, int32_t orderlayer) {
  if (name.empty() || name == "-1") return nullptr;
  auto go = PoolManager::Instance().GetAtPool(spine ? AssetType::Spine : AssetType::ParticleForBattle, name);
  if (!go) {
    GameUtils::Log("<color=red>Resource Not Find !!  </color>" + name);
    // The placeholder carries the requested name. Once returned with UnSpawn it sits in that pool,
    // and a later get pops it before the template is looked up again.
    go = engine::GameObject::Create(name);
    Services::Effects().AddEffectObject(go);
  }
  if (spine) {
    Services::Effects().SetSpineSortingOrder(go, orderlayer);
    go->SetActive(isShow);
    gameobjectSpine = go;
  } else {
    if (audoVisible) {
      Services::Effects().SetEffectSortingOrder(go, orderlayer);
      go->SetActive(isShow);
    } else {
      // isShow has no effect on this path: no SetActive call follows, whereas the other two
      // branches set the active state explicitly.
      Services::Effects().RemoveEffectObject(go);
    }
    gameobjectp = go;
  }
  return go;
}

PoolInstantiater::GameObjectPtr PoolInstantiater::GetPoolObject(const std::string& name, const engine::Vector3&,
                                                                bool, bool isShow, int32_t, bool audoVisible,
                                                                int32_t orderlayer,
                                                                const std::shared_ptr<engine::Object>&) {
  return Get(false, name, isShow, audoVisible, orderlayer);
}

PoolInstantiater::GameObjectPtr PoolInstantiater::GetPoolSpineObject(const std::string& name, const engine::Vector3&,
                                                                     bool, bool isShow, int32_t, bool audoVisible,
                                                                     int32_t orderlayer,
                                                                     const std::shared_ptr<engine::Object>&) {
  return Get(true, name, isShow, audoVisible, orderlayer);
}

void PoolInstantiater::UnSpawn(bool isPool, const GameObjectPtr& obj, const std::string&, bool) {
  if (!obj) return;
  if (!isPool) {
    // The object is not filed in any pool. If it came from GetAtPool it still counts as handed
    // out, so ClearExaList keeps its pool while it lives.
    obj->SetActive(false);
    return;
  }
  PoolManager::Instance().AddToPoolNoRoot(obj->name(), obj);
  // A pooled get returns the instance unchanged, so a scale left by the last user would otherwise
  // carry over to the next one.
  obj->transform()->setLocalScale(engine::Vector3(1, 1, 1));
}

void PoolInstantiater::AddPool(bool spine, const std::string& name, int32_t count) {
  // All gets finish before anything is pooled; returning each object at once would make the next
  // get pop that same object. Objects already pooled are used first: with 1 pooled and count 3,
  // one is popped, two are created and the pool ends at 3.
  std::vector<GameObjectPtr> objList;
  for (int32_t i = 0; i < count; ++i) {
    auto go = spine ? GetPoolSpineObject(name, engine::Vector3(0, 0, 0), false, true, 0, false, -1)
                    : GetPoolObject(name, engine::Vector3(0, 0, 0), false, true, 0, true, -1);
    if (go) objList.push_back(std::move(go));
  }
  for (const auto& go : objList) {
    PoolManager::Instance().AddToPool(go->name(), go);
    go->transform()->setLocalScale(engine::Vector3(1, 1, 1));
  }
}

void PoolInstantiater::AddPoolEff(const std::string& name, int32_t count) { AddPool(false, name, count); }
void PoolInstantiater::AddPoolSpineObj(const std::string& name, int32_t count) { AddPool(true, name, count); }

void PoolInstantiater::ResetForTests() {
  gameobjectp.reset();
  gameobjectSpine.reset();
}
