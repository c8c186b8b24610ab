#pragma once
// PrefabManager: places template instances under their parents once the template's resource
// has loaded (bus command 1001, LoadComplete). Entities wait on the load list in the order
// they were added and come from a pool. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "core/Pool.h"
#include "engine/math/Math.h"
#include "engine/object/GameObject.h"

class PrefabEntity : public IClear, public IDispose {
 public:
  using Action = std::function<void(const std::shared_ptr<PrefabEntity>&)>;

  std::string package;
  std::string prefab;  // the template name
  // Engine objects are held as handles: a destroyed parent counts as absent.
  engine::Handle<engine::GameObject> parent;
  engine::Handle<engine::GameObject> gameObject;  // the placed instance
  engine::Vector3 position{0, 0, 0};
  engine::Vector3 scale{1, 1, 1};
  engine::Quaternion rotation = engine::Quaternion::identity();
  Action action;

  // Destroys the placed instance at once when present; forgets it and the parent.
  void Clear() override;
  void Dispose() override { Clear(); }
};

class PrefabManager : public IMessage, public std::enable_shared_from_this<PrefabManager> {
 public:
  // Created on first use; listens to command 1001 from then on.
  static PrefabManager& Instance();
  static void ResetForTests();

  using EntityPtr = std::shared_ptr<PrefabEntity>;
  using ParentPtr = std::shared_ptr<engine::GameObject>;

  // = Add with zero position, unit scale and identity rotation.
  EntityPtr Add(const std::string& package, const std::string& prefab, const ParentPtr& parent,
                PrefabEntity::Action action);
  // A pooled entity filled from the arguments and appended to the load list.
  EntityPtr Add(const std::string& package, const std::string& prefab, const ParentPtr& parent,
                const engine::Vector3& position, const engine::Vector3& scale, const engine::Quaternion& rotation,
                PrefabEntity::Action action);
  // Off the load list and back to the pool, which clears it.
  void Remove(const EntityPtr& entity);
  // Every entity of the load list back to the pool.
  void Clear();
  // 1001: LoadComplete(data[0] as text); data without an element raises IndexOutOfRangeException
  // (NullReferenceException for a null array).
  void RecvMsg(int32_t cmd, const Args& data) override;
  // Places, in list order, every waiting entity whose template is id.
  void LoadComplete(const std::string& id);
  // Nothing without a parent; else a new instance of the template under the parent with the
  // entity's local transform, then the action once.
  void SetPrefab(const EntityPtr& entity);

  const std::vector<EntityPtr>& LoadList() const { return loadList; }
  size_t PoolCount() const { return pool.Count(); }

 private:
  Pool<PrefabEntity> pool;
  std::vector<EntityPtr> loadList;
};
