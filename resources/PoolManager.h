#pragma once
// PoolManager: inactive instances of scene-object templates kept for reuse, filed by template
// name under one inactive root object, "Pool Root", that is kept across scene loads. A pool
// miss instantiates the template from the resource registry, loading it synchronously when
// nobody preloaded it, and records the registry references its lookups took so that clearing
// the pool releases exactly those. RecordUnloadAssetsTable is that record.
//
// Pooled instances are held strongly (the pool owns what it keeps); the instances handed out
// are remembered per name as handles, so that a destroyed one is seen as destroyed. Main
// thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/object/GameObject.h"
#include "resources/AssetType.h"

// Registry ids and the number of references to release for each.
class RecordUnloadAssetsTable {
 public:
  // One more count of id (new ids start at 1).
  void AddUnloadAssetItem(const std::string& id);
  // ResourceManager.RemoveResource(id, true) once per recorded count, then forgets id.
  void UnloadAssetItem(const std::string& id);
  // Releases every id with a count above 0, then forgets everything.
  void UnloadAll();
  // Forgets every id.
  void destroy();

  int32_t Count(const std::string& id) const;
  const std::map<std::string, int32_t>& Items() const { return _needToUnloadAssetItems; }

 private:
  std::map<std::string, int32_t> _needToUnloadAssetItems;
};

class PoolManager {
 public:
  using GameObjectPtr = std::shared_ptr<engine::GameObject>;
  using TransformPtr = std::shared_ptr<engine::Transform>;

  // Created on first use, with its root.
  static PoolManager& Instance();
  // Registers Clear() as the scene helpers' pool clearing (GameUtils::SceneServices::clearPools).
  static void Install();
  static void ResetForTests();

  PoolManager();
  PoolManager(const PoolManager&) = delete;
  PoolManager& operator=(const PoolManager&) = delete;

  const GameObjectPtr& PoolRoot() const { return poolRoot; }

  // Kind-based get: a pooled instance unchanged, else a new instance of the registry template
  // named temp (kind ParticleForBattle: wrapped in a new empty object named temp). Neither
  // activated nor re-parented. Null when the template is neither loaded nor loadable.
  GameObjectPtr GetAtPool(AssetType kind, const std::string& temp);
  // Name-based get (package is not used): as above without the wrapper; the result is
  // parented under parent (when given) with zero local position, identity rotation and unit
  // scale, and activated.
  GameObjectPtr GetAtPool(const std::string& package, const std::string& temp, const TransformPtr& parent);
  GameObjectPtr GetAtPool(const std::string& temp, const TransformPtr& parent) { return GetAtPool(temp, temp, parent); }

  // Under the pool root (local values kept), deactivated, pushed on the pool temp.
  void AddToPool(const std::string& temp, const GameObjectPtr& instance);
  // Pushed on the pool temp and deactivated; its parent stays.
  void AddToPoolNoRoot(const std::string& temp, const GameObjectPtr& instance);
  // AddToPool under the instance's own name.
  void PoolGo(const GameObjectPtr& instance);
  // Under the pool root when a pool named like the instance exists.
  void SetResParent(const GameObjectPtr& instance);

  // A new instance of a template object (an engine::Template or a template GameObject), never
  // pooled; with a parent: zero local position, identity rotation, unit scale; activated.
  GameObjectPtr GetPrefab(const std::shared_ptr<engine::Object>& prefab, const TransformPtr& parent);
  // Pops the pool named template name + "(Clone)" (not activated), else a new activated
  // instance; with a parent it keeps its world position and rotation, with unit local scale.
  // A null template gives null.
  GameObjectPtr GetGo(const std::shared_ptr<engine::Object>& prefab, const TransformPtr& parent = nullptr);

  // The pool exists and holds an instance.
  bool IsHasPool(const std::string& name) const;
  // Destroys the pooled instances of temp at once, drops the pool and releases its records.
  void Clear(const std::string& temp);
  // The same for every pool, and releases everything recorded.
  void Clear();
  // Clears every pool not in exceptions that has a handed-out record, unless some of its
  // handed-out instances are still alive outside the pool.
  void ClearExaList(const std::vector<std::string>& exceptions);
  // Clear(name) for each listed name.
  void ClearResExceptNames(const std::vector<std::string>& names);
  // count kind-based gets, then each back with AddToPool under its own name.
  void InitPreRes(AssetType kind, const std::string& temp, int32_t count);
  // Pre-pools the world map's templates.
  void InitMapScenePoolRes();
  void CheckPool() {}

  // Introspection.
  size_t PoolCount(const std::string& name) const;
  size_t HandedOutCount(const std::string& name) const;
  const RecordUnloadAssetsTable& UnloadTable() const { return _recordUnloadAssetsTable; }

 private:
  // The distinct instances handed out under one name: handles in order, and their instance ids
  // so that "each instance once" is a constant-time test.
  struct HandedOut {
    std::vector<engine::Handle<engine::GameObject>> list;
    std::unordered_set<int> ids;
  };

  GameObjectPtr Take(AssetType kind, const std::string& temp, bool wrapParticles);
  GameObjectPtr Pop(const std::string& name);
  void Remember(const std::string& temp, const GameObjectPtr& go);
  void DestroyPool(const std::string& name);

  std::map<std::string, std::vector<GameObjectPtr>> poolDic;
  GameObjectPtr poolRoot;
  RecordUnloadAssetsTable _recordUnloadAssetsTable;
  std::map<std::string, HandedOut> poolDicNum;
};

// A new scene instance of a template object: an engine::Template, or a template (or scene)
// GameObject. Null for a null object or one the engine cannot copy; InvalidCastException for an
// object of another kind.
std::shared_ptr<engine::GameObject> InstantiateTemplateObject(const std::shared_ptr<engine::Object>& obj);
