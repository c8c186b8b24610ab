#pragma once
// Particle effects by id: copies of effect templates from the resource registry, timed,
// faded, pooled by id and removed. An effect whose template is not loaded yet waits, empty,
// until the load queue announces the template (bus 1001). Main thread only.
//
// Walks check their index against the live list at every step and hold no reference across a
// callback; Clear disposes a swapped-out list, so effects that end callbacks add stay live.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Message.h"
#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Object.h"

namespace engine {
class GameObject;
class ParticleSystem;
class Transform;
}  // namespace engine

class ParticleManager;

class ParticleEntity {
 public:
  using OnPlayEnd = std::function<void()>;

  ParticleEntity(std::string package, std::string id, bool isUI, OnPlayEnd endCall);

  std::string id;
  std::string package;
  bool isUI = false;
  bool isDestroy = false;
  bool isPlaying = true;
  std::shared_ptr<engine::GameObject> obj;
  engine::Handle<engine::Transform> transform;
  std::vector<std::shared_ptr<engine::ParticleSystem>> psList;
  float playTime = 0;
  engine::Handle<engine::Transform> parent;
  engine::Vector3 position{0, 0, 0};
  bool hasRotation = false;
  engine::Quaternion rotation;
  engine::Vector3 scale{1, 1, 1};
  float DeadWatiTime = 0;
  std::vector<float> ReduceList;
  OnPlayEnd onPlayEnd;
  engine::Handle<engine::GameObject> uiDrawCallFollowTarget;
  int32_t uiDrawCallFollowOffset = 0;
  bool setSharedMaterials = true;
  int32_t renderQueueIndex = 0;
  // Bookkeeping of the pool: set while the entity is on a pool's stack, and once disposed.
  bool pooled = false;
  bool disposed = false;

  float PlayTime() const { return playTime; }
  // The end in game time: 0 = the effect's own length from when it plays, negative = no end.
  float time() const { return time_; }
  void SetTime(float t);
  // The pool key: the id, plus "_with_queue" with a render queue.
  std::string PoolKey() const;

  void Create();
  void SetData(float endTime, const std::shared_ptr<engine::Transform>& parent, bool isDestroy, int32_t renderQueue);
  void SetData();  // the refresh
  void SetPosition(float x, float y, float z);
  void SetScale(float x, float y, float z);
  void SetRotation(float x, float y, float z, float w);
  void SetFollowWidget(const std::shared_ptr<engine::GameObject>& widget, int32_t drawCallOffset, bool setSharedMat);
  void Play();
  void StopPlay();
  void Clear();
  void Disopse();
  void SetReduceList();
  float DeadTimeToRemove();

  // The effect's own length: -1 when an emitting system loops, else the longest emitting
  // system's delay plus lifetime (or plus the larger of duration and lifetime when it emits
  // by rate or bursts); 0 without emitting systems.
  static float GetParticleSystemTime(const std::vector<std::shared_ptr<engine::ParticleSystem>>& systems);
  // The first sorting order of a world effect: the id's hash % 10000, sign kept.
  static int32_t SortingBase(int32_t hash) { return hash % 10000; }
  static int32_t HashOf(const std::string& id);

 private:
  friend class ParticleManager;
  void ApplyEndTime();

  float time_ = 0;
  // The manager whose timed list holds this entity (it keeps a copy of the end time for its
  // per-frame walk, which SetTime refreshes); null when not in a timed list.
  ParticleManager* timedIn_ = nullptr;
};

class ParticleManager : public IMessage, public std::enable_shared_from_this<ParticleManager> {
 public:
  using Entity = std::shared_ptr<ParticleEntity>;

  static ParticleManager& Instance();
  static void ResetForTests();
  ~ParticleManager() override;

  Entity Add(const std::string& package, const std::string& id, float time,
             const std::shared_ptr<engine::Transform>& parent, bool isDestroy, bool isUI,
             ParticleEntity::OnPlayEnd endCall, int32_t renderQueue);
  Entity Create(const std::string& package, const std::string& id, float time,
                const std::shared_ptr<engine::Transform>& parent, bool isDestroy, bool isUI,
                ParticleEntity::OnPlayEnd endCall, int32_t renderQueue);
  void Remove(const Entity& data);
  bool RemoveWaitTime(const Entity& data, float time);
  void Update();
  void Clear();
  void RecvMsg(int32_t cmd, const Args& data) override;
  void LoadComplete(const std::string& resourceId);
  std::shared_ptr<engine::Transform> PoolTransform() const;

  const std::vector<Entity>& particleList() const { return particleList_; }
  const std::vector<Entity>& RemoveWaitTimeList() const { return removeWaitTimeList_; }
  const std::vector<Entity>& loadList() const { return loadList_; }
  // The pooled entities of a key (null when none).
  const std::vector<Entity>* Pool(const std::string& key) const;

 private:
  friend class ParticleEntity;
  ParticleManager();
  void Init();
  static void Erase(std::vector<Entity>& list, const Entity& e);
  // The timed list and, index for index, the end times of its entities, so that the
  // per-frame walk reads one contiguous array; changed only through these.
  void PushTimed(const Entity& e);
  void EraseTimed(const Entity& e);
  void EndTimeChanged(const ParticleEntity& e);
  // loadList_ changes only through these.
  void PushWaiting(const Entity& e);
  void EraseWaiting(size_t index);

  std::unordered_map<std::string, std::vector<Entity>> poolDic_;
  std::vector<Entity> particleList_;
  std::vector<float> particleEnds_;
  std::vector<Entity> removeWaitTimeList_;
  std::vector<Entity> loadList_;
  // How many entities of loadList_ wait for each id, so that a load message for an id nobody
  // waits for (most of them) costs one look-up instead of a walk of the list.
  std::unordered_map<std::string, int32_t> waitingIds_;
  engine::Handle<engine::GameObject> poolObject_;
};

// Template component: scales the start speed and size of every active particle system under
// it, and its renderer's length and velocity scales, once when it starts.
class ParticleScale : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "ParticleScale"; }
  float scaleSize = 1;
  void Start() override;
};
