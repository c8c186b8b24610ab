/*
 * Keeps stacks of reusable instances by name and creates new ones from registry templates when a
 * stack is empty. Three stores work together under the same names: the stacks, the handles of
 * instances handed out, and the count of registry references taken. A kind- or name-based get pops
 * or instantiates, records the references its lookups took and remembers the instance; adding to a
 * pool pushes it back. Clearing destroys the pooled instances first and releases the recorded
 * references afterwards.
 */
#include "resources/PoolManager.h"

#include <limits>
#include <unordered_set>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "engine/assets/Assets.h"
#include "resources/ResourceManager.h"

// ---------------------------------------------------------------------------------------
// RecordUnloadAssetsTable

void RecordUnloadAssetsTable::AddUnloadAssetItem(const std::string& id) {
  int32_t& n = _needToUnloadAssetItems[id];
  // Tested before the increment, because signed overflow is undefined behaviour. A new id was just
  // created with 0 and leaves here as 1.
  if (n == std::numeric_limits<int32_t>::max()) errors::Overflow();
  ++n;
}

void RecordUnloadAssetsTable::UnloadAssetItem(const std::string& id) {
  auto it = _needToUnloadAssetItems.find(id);
  if (it == _needToUnloadAssetItems.end()) return;
  const int32_t n = it->second;
  // Forgotten before the releases run, so a nested call for the same id finds nothing and cannot
  // release twice. The count is copied first because it dies with the entry.
  _needToUnloadAssetItems.erase(it);
  for (int32_t i = 0; i < n; ++i) ResourceManager::Instance().RemoveResource(id, true);
}

void RecordUnloadAssetsTable::UnloadAll() {
  // The loop runs over a local map, so a change to the member during a release cannot invalidate
  // the iteration. The clear that follows gives the moved-from map a defined, empty state.
  auto items = std::move(_needToUnloadAssetItems);
  _needToUnloadAssetItems.clear();
  for (const auto& [id, n] : items)
    for (int32_t i = 0; i < n; ++i) ResourceManager::Instance().RemoveResource(id, true);
  destroy();
}

void RecordUnloadAssetsTable::destroy() { _needToUnloadAssetItems.clear(); }

int32_t RecordUnloadAssetsTable::Count(const std::string& id) const {
  auto it = _needToUnloadAssetItems.find(id);
  return it == _needToUnloadAssetItems.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------------------
// Instantiation

std::shared_ptr<engine::GameObject> InstantiateTemplateObject(const std::shared_ptr<engine::Object>& obj) {
  if (!obj) return nullptr;
  if (auto tpl = std::dynamic_pointer_cast<engine::Template>(obj)) return tpl->Instantiate();
  if (auto go = std::dynamic_pointer_cast<engine::GameObject>(obj)) return engine::GameObject::Instantiate(go);
  errors::InvalidCast();
}

namespace {

// Built on first call, which avoids any dependence on static initialisation order. Emptying the
// slot makes the next Instance() build a new manager with a new root.
std::unique_ptr<PoolManager>& Slot() {
  static std::unique_ptr<PoolManager> p;
  return p;
}

void ResetLocal(const std::shared_ptr<engine::Transform>& t) {
  t->setLocalPosition(engine::Vector3(0, 0, 0));
  t->setLocalRotation(engine::Quaternion::identity());
  t->setLocalScale(engine::Vector3(1, 1, 1));
}

// Callers run this before touching the pools, so a null instance raises the error while the stacks
// are still unchanged. It returns its argument so that the call can be chained.
std::shared_ptr<engine::GameObject> Need(const std::shared_ptr<engine::GameObject>& go) {
  if (!go) errors::NullReference();
  go->CheckAlive();
  return go;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// PoolManager

PoolManager& PoolManager::Instance() {
  auto& p = Slot();
  if (!p) p = std::make_unique<PoolManager>();
  return *p;
}

void PoolManager::Install() {
  // The current set is read, one member replaced and the whole set written back, so the other
  // scene services survive. The lambda looks the instance up when called and so holds no pointer
  // to a replaced manager.
  GameUtils::SceneServices s = GameUtils::GetSceneServices();
  s.clearPools = [] { PoolManager::Instance().Clear(); };
  GameUtils::SetSceneServices(std::move(s));
}

void PoolManager::ResetForTests() { Slot().reset(); }

PoolManager::PoolManager() {
  // A root object, so that keeping it across loads keeps only the pool tree.
  poolRoot = engine::GameObject::Create("Pool Root");
  poolRoot->SetActive(false);
  engine::Object::DontDestroyOnLoad(poolRoot);
}

// Last in, first out. Popping the last instance leaves an empty stack under the name, which
// IsHasPool reports as no pool but SetResParent still accepts as one.
PoolManager::GameObjectPtr PoolManager::Pop(const std::string& name) {
  auto it = poolDic.find(name);
  if (it == poolDic.end() || it->second.empty()) return nullptr;
  auto go = std::move(it->second.back());
  it->second.pop_back();
  return go;
}

void PoolManager::Remember(const std::string& temp, const GameObjectPtr& go) {
  if (!go) return;
  HandedOut& h = poolDicNum[temp];
  // The id set lets an instance into the list once only: getting, returning and getting the same
  // object again leaves one entry. ClearExaList compares this list's size with the pool's and
  // depends on that.
  if (h.ids.insert(go->GetInstanceID()).second) h.list.emplace_back(go);
}

PoolManager::GameObjectPtr PoolManager::Take(AssetType kind, const std::string& temp, bool wrapParticles) {
  // A pooled hit makes no registry lookup and so adds no reference to the record.
  if (auto pooled = Pop(temp)) return pooled;

  auto& registry = ResourceManager::Instance();
  auto [obj, counted] = registry.GetResourceCounted(temp, temp);
  // Counts references, not lookups. A first lookup that misses uncounted, followed by a load and a
  // counted second lookup, gives 1; two counted lookups give 2.
  int32_t counts = counted ? 1 : 0;
  if (obj.isNull()) {
    GameUtils::LogError(temp + ".prefab未找到预加载，临时加载");
    if (registry.loadSync) registry.loadSync(temp, kind);
    auto again = registry.GetResourceCounted(temp, temp);
    obj = again.first;
    if (again.second) ++counts;
  }
  // Exactly the references these lookups took: none for a template that is not registered.
  for (int32_t i = 0; i < counts; ++i) _recordUnloadAssetsTable.AddUnloadAssetItem(temp);

  // The references were recorded above, before these exits, so clearing the name releases them
  // even when no instance comes out.
  if (obj.isNull()) return nullptr;
  if (!obj.is(Value::Kind::Object)) errors::InvalidCast();
  auto go = InstantiateTemplateObject(obj.asObject());
  if (!go) return nullptr;
  // PoolGo, InitPreRes and PoolInstantiater file an instance under its own name, so it must equal
  // the template name for the next get to find it.
  go->setName(temp);
  if (wrapParticles && kind == AssetType::ParticleForBattle) {
    auto wrapper = engine::GameObject::Create(temp);
    // The effect keeps its local values under the wrapper. The wrapper is what gets pooled, so a
    // later scale reset on the pooled object leaves the effect's own local scale alone.
    go->transform()->SetParent(wrapper->transform(), false);
    go = wrapper;
  }
  return go;
}

PoolManager::GameObjectPtr PoolManager::GetAtPool(AssetType kind, const std::string& temp) {
  auto go = Take(kind, temp, true);
  Remember(temp, go);
  return go;
}

PoolManager::GameObjectPtr PoolManager::GetAtPool(const std::string& /*package*/, const std::string& temp,
                                                  const TransformPtr& parent) {
  auto go = Take(AssetType::GameUI, temp, false);
  if (go) {
    if (parent) {
      go->transform()->SetParent(parent, false);
      // Parenting with false keeps local values, and a pooled instance still has those of its last
      // use, so they are reset here.
      ResetLocal(go->transform());
    }
    go->SetActive(true);
  }
  Remember(temp, go);
  return go;
}

void PoolManager::AddToPool(const std::string& temp, const GameObjectPtr& instance) {
  Need(instance)->transform()->SetParent(poolRoot->transform(), false);
  instance->SetActive(false);
  poolDic[temp].push_back(instance);
}

void PoolManager::AddToPoolNoRoot(const std::string& temp, const GameObjectPtr& instance) {
  Need(instance);
  poolDic[temp].push_back(instance);
  instance->SetActive(false);
}

void PoolManager::PoolGo(const GameObjectPtr& instance) { AddToPool(Need(instance)->name(), instance); }

void PoolManager::SetResParent(const GameObjectPtr& instance) {
  Need(instance);
  // Only moves the instance; it is not pushed on the stack, and a later get will not find it
  // through this call.
  if (poolDic.count(instance->name())) instance->transform()->SetParent(poolRoot->transform(), false);
}

PoolManager::GameObjectPtr PoolManager::GetPrefab(const std::shared_ptr<engine::Object>& prefab,
                                                  const TransformPtr& parent) {
  // A null template is an error here, while GetGo answers it with null. The instance is neither
  // remembered nor recorded for release.
  if (!prefab) errors::Argument("The Object you want to instantiate is null.");
  auto go = InstantiateTemplateObject(prefab);
  if (!go) return nullptr;
  if (parent) {
    go->transform()->SetParent(parent, false);
    ResetLocal(go->transform());
  }
  go->SetActive(true);
  return go;
}

PoolManager::GameObjectPtr PoolManager::GetGo(const std::shared_ptr<engine::Object>& prefab,
                                              const TransformPtr& parent) {
  if (!prefab) return nullptr;
  // For a template named Tree this looks in the pool "Tree(Clone)", where PoolGo files an instance
  // bearing that name. GetGo does not call Remember, so it gives ClearExaList no record for such a
  // pool.
  auto go = Pop(prefab->name() + "(Clone)");
  if (!go) {
    go = InstantiateTemplateObject(prefab);
    if (!go) return nullptr;
    go->SetActive(true);
  }
  if (parent) {
    // Passing true keeps the world placement, unlike the other getters; only the local scale is
    // then overwritten.
    go->transform()->SetParent(parent, true);
    go->transform()->setLocalScale(engine::Vector3(1, 1, 1));
  }
  return go;
}

bool PoolManager::IsHasPool(const std::string& name) const {
  auto it = poolDic.find(name);
  return it != poolDic.end() && !it->second.empty();
}

void PoolManager::DestroyPool(const std::string& name) {
  auto it = poolDic.find(name);
  if (it == poolDic.end()) return;
  // The stack leaves the map before anything is destroyed, so code run by a destruction can use
  // the pools without disturbing this loop.
  auto stack = std::move(it->second);
  poolDic.erase(it);
  for (const auto& go : stack) engine::Object::DestroyImmediate(go);
}

void PoolManager::Clear(const std::string& temp) {
  // The handed-out handles stay in poolDicNum; those of the instances destroyed here then read as
  // destroyed, which ClearExaList takes into account.
  DestroyPool(temp);
  _recordUnloadAssetsTable.UnloadAssetItem(temp);
}

void PoolManager::Clear() {
  auto pools = std::move(poolDic);
  poolDic.clear();
  for (const auto& [name, stack] : pools)
    for (const auto& go : stack) engine::Object::DestroyImmediate(go);
  _recordUnloadAssetsTable.UnloadAll();
}

void PoolManager::ClearExaList(const std::vector<std::string>& exceptions) {
  const std::unordered_set<std::string> except(exceptions.begin(), exceptions.end());
  std::vector<std::string> cleared;
  for (auto& [name, stack] : poolDic) {
    if (except.count(name)) continue;
    auto rec = poolDicNum.find(name);
    if (rec == poolDicNum.end()) continue;  // filled only by callers: kept
    const size_t handed = rec->second.list.size();
    const size_t pooled = stack.size();
    // Unequal sizes are fine if destroyed instances explain the gap. With 3 handed out, 1 pooled
    // and 2 destroyed, 2 + 1 = 3 and the pool is cleared; with only 1 destroyed, 1 + 1 is not 3,
    // so one is in use and the pool stays.
    if (handed != pooled) {
      size_t destroyed = 0;
      for (const auto& h : rec->second.list)
        if (!h) ++destroyed;
      if (destroyed + pooled != handed) continue;  // some are in use
    }
    auto doomed = std::move(stack);
    stack.clear();
    for (const auto& go : doomed) engine::Object::DestroyImmediate(go);
    // Erasing is put off until the loop ends, since removing the current entry would invalidate
    // the iterator.
    cleared.push_back(name);
  }
  for (const auto& name : cleared) {
    poolDic.erase(name);
    _recordUnloadAssetsTable.UnloadAssetItem(name);
  }
}

void PoolManager::ClearResExceptNames(const std::vector<std::string>& names) {
  // Unlike ClearExaList, this does not check whether instances are still in use.
  for (const auto& name : names) Clear(name);
}

void PoolManager::InitPreRes(AssetType kind, const std::string& temp, int32_t count) {
  // Instances are held back until all gets are done, otherwise each get would pop the one just
  // returned. From an empty pool, count 4 with a counted lookup each time records 4 references,
  // and Clear releases all 4.
  std::vector<GameObjectPtr> objList;
  for (int32_t i = 0; i < count; ++i) {
    // A template that could not be had gives null (already logged); nothing to pool then.
    if (auto go = GetAtPool(kind, temp)) objList.push_back(std::move(go));
  }
  for (const auto& go : objList) AddToPool(go->name(), go);
}

void PoolManager::InitMapScenePoolRes() {
  // The slash is part of the template name and of the pool key. A repeated call takes pooled
  // instances first, so pools that are still full do not grow.
  InitPreRes(AssetType::Map, "Terrain_1_Plane", 2);
  InitPreRes(AssetType::GameUI, "MapSceneWild/MapPlayerName", 4);
  InitPreRes(AssetType::GameUI, "MapSceneWild/MapComponentShow", 4);
  InitPreRes(AssetType::GameUI, "MapSceneWild/MapResourceLevel", 10);
  InitPreRes(AssetType::GameUI, "MapSceneWild/MapMonsterLevel", 16);
}

size_t PoolManager::PoolCount(const std::string& name) const {
  auto it = poolDic.find(name);
  return it == poolDic.end() ? 0 : it->second.size();
}

size_t PoolManager::HandedOutCount(const std::string& name) const {
  auto it = poolDicNum.find(name);
  // Counts distinct instances ever handed out, including those since returned or destroyed.
  return it == poolDicNum.end() ? 0 : it->second.list.size();
}
